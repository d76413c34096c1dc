// Control and menu identifiers, each named after the object name of what it
// identifies, so that a test or a screen reader finds a control by its ID
// (GetDlgItem) and a menu item by its command. Plain values: the resource
// script includes this file too.
#pragma once

// Push buttons and texts of the window. 1 and 2 are IDOK and IDCANCEL, which
// the dialogue manager sends on Enter and Escape: no control takes them.
#define IDC_Button3 1003
#define IDC_Button4 1004
#define IDC_Button1 1001
#define IDC_GroupBox2 1010
#define IDC_status 1011
#define IDC_GroupBox1 1020
#define IDC_Label1 1021
#define IDC_Label2 1022
#define IDC_Label3 1023
#define IDC_Label4 1024
#define IDC_Id_b 1025
#define IDC_S_n 1026
#define IDC_Or_name 1027
#define IDC_Id 1028
#define IDC_Image1 1030
#define IDC_Memo2 1040
#define IDC_memo 1041
#define IDC_LinkStatus1 1050
// The fault buttons t50 ... t5e: IDC_t50 + (code - 0x50).
#define IDC_t50 1100
#define IDC_t51 1101
#define IDC_t52 1102
#define IDC_t53 1103
#define IDC_t54 1104
#define IDC_t55 1105
#define IDC_t56 1106
#define IDC_t57 1107
#define IDC_t58 1108
#define IDC_t59 1109
#define IDC_t5a 1110
#define IDC_t5b 1111
#define IDC_t5c 1112
#define IDC_t5d 1113
#define IDC_t5e 1114

// The protocol trace window (TraceWindow), named as the Qt window's.
#define IDC_TraceView 3001
#define IDC_TraceFollow 3002
#define IDC_TracePause 3003
#define IDC_TraceSave 3004
#define IDC_TraceCopy 3005
#define IDC_TraceClose 3006

// The History window (HistoryWindow).
#define IDC_HistoryList 3101
#define IDC_HistoryCompare 3102
#define IDC_HistoryExport 3103
#define IDC_HistoryMore 3104
#define IDC_HistoryClose 3105
#define IDC_HistoryStatus 3106
#define IDC_HistoryPumpTitle 3107
#define IDC_HistoryPump 3108

// Menu commands.
#define IDM_Exit1 2001
#define IDM_Com11 2011
#define IDM_Com21 2012
#define IDM_com31 2013
#define IDM_Com41 2014
#define IDM_About1 2021
#define IDM_Zelvansoftware1 2022
#define IDM_Trace1 2031
#define IDM_LanguageAsSpecified1 2032
#define IDM_LanguageEnglish1 2033
#define IDM_LanguageRussian1 2034
#define IDM_AboutVpdiag1 2035
#define IDM_CheckAdapter1 2036
// The readings' items, first in Tools.
#define IDM_SaveReport1 2041
#define IDM_Print1 2042
#define IDM_History1 2043
// The port menu's extra items below Com1 ... Com4: the ports present, then
// "Demo". IDM_PortExtra0 + i for the i-th of them.
#define IDM_PortExtra0 2100
#define IDM_PortExtraLast 2199

// Resources.
#define IDI_vpdiag 1
#define IDB_logo 101
