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

// The About item of the window menu.
inline constexpr unsigned IDM_ABOUTBOX = 0x0010;

// Strings of the window.
inline constexpr unsigned IDS_ABOUTBOX = 101; // "&About Glintwell..."

} // namespace glintwell
