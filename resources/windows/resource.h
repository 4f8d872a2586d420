// Identifiers of the window's resources, shared by the resource script and the program.
#pragma once

// Strings of the file-name field.
#define IDS_BROWSE_TOOLTIP 1 // tooltip of the browse button
#define IDS_OK_BUTTON_TEXT 2 // label of the file dialog's OK button
#define IDS_BUTTON_CAPTION 3 // caption of the browse button
#define IDS_DIALOG_TITLE 6   // title of the file dialog
#define IDS_DIALOG_FILTER 7  // filter list of the file dialog, "|" between the parts

// The About box and the main dialog.
#define IDD_ABOUTBOX 100
#define IDD_QVGLINTWELL_DIALOG 102
#define IDS_ABOUTBOX 101 // the About item of the system menu
#define IDM_ABOUTBOX 0x0010
#define IDS_PUTBACK 103 // the item of the system menu that puts the previous picture back
#define IDM_PUTBACK 0x0020
#define IDS_SAVEREPORT 104 // the item of the system menu that saves a problem report
#define IDM_SAVEREPORT 0x0030
#define IDR_MAINFRAME 128 // the program icon

// The problem report as it will be saved: its text, read-only, with Save (IDOK) and Cancel.
#define IDD_REPORTPREVIEW 105
#define IDC_REPORT_TEXT 1010

// Put Back's chooser: the kept pictures in a list view, Put Back (IDOK) and Cancel.
#define IDD_PUTBACK 106
#define IDC_PUTBACK_LIST 1011

// Items of the main dialog.
#define IDC_INSTRUCTIONS 1000
#define IDC_LOAD 1002
#define IDC_STATUS 1003
#define IDC_FILENAME 1004
#define IDC_FIT_WHOLE 1005 // "Whole picture"
#define IDC_FIT_FILL 1006  // "Fill the screen"
#define IDC_MARGIN 1007    // the margins' colour
#define IDC_DITHER 1008    // "Smooth gradients": how colours are cut to the writer's levels
#define IDC_FIT_GROUP 1009 // "Picture on the screen", around the fit buttons
