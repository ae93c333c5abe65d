/* The "Advanced Features" dialog: its template and its controls' ids.
   Plain definitions, read by the resource compiler as well as by C++. */
#pragma once

#define IDD_ADVANCED_FEATURES 1000

#define IDC_CAMERA_MODE 1001      /* drop-down list "Camera Mode" */
#define IDC_TRIGGERING 1007       /* drop-down list "Triggering" */
#define IDC_FLOOD_TIME 1000       /* edit "Flood Time" (mSec) */
#define IDC_RBI_FLUSHES 1003      /* edit "Flushes" */
#define IDC_OVERSCAN_ENABLE 1004  /* check box "Enable" (group "Overscan") */
#define IDC_OVERSCAN_WIDTH 1005   /* edit "Width" */
#define IDC_OVERSCAN_HEIGHT 1006  /* edit "Height" */
#define IDC_SHUTTER 3             /* push button "Open Shutter" / "Close Shutter" */
#define IDC_ENABLE_DEBUGGING 1049 /* check box "Enable Debugging" */
#define IDC_DEBUG_PATH 1002       /* edit "Debug Path:" */
#define IDC_BROWSE 4              /* push button "..." */
#define IDC_OK 1                  /* "OK" */
#define IDC_CANCEL 2              /* "Cancel" */
