#pragma once

namespace glintwell {

// Dialog results and command identifiers.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

// Dialog templates.
inline constexpr int IDD_ABOUTBOX = 100;
inline constexpr int IDD_QVGLINTWELL_DIALOG = 102;

// Items of the main dialog.
inline constexpr int IDC_INSTRUCTIONS = 1000;
inline constexpr int IDC_LOAD = 1002;
inline constexpr int IDC_STATUS = 1003;
inline constexpr int IDC_FILENAME = 1004;

// The items of the window menu: About, and putting the previous picture back.
inline constexpr unsigned IDM_ABOUTBOX = 0x0010;
inline constexpr unsigned IDM_PUTBACK = 0x0020;

// Strings of the window.
inline constexpr unsigned IDS_ABOUTBOX = 101; // "&About Glintwell..."
inline constexpr unsigned IDS_PUTBACK = 103;  // "&Put Back Previous Picture..."

} // namespace glintwell
