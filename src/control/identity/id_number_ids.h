// Resource and control ids of the registration-number prompt. Plain
// defines: the resource compiler reads this header too.
#pragma once

#define IDD_ID_NUMBER 204
#define IDC_ID_NUMBER_LABEL 313
#define IDC_ID_NUMBER_EDIT 213
