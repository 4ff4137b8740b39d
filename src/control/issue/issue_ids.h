// Resource and control ids of the issue-code dialog, the new-password
// dialog and the revocation-reason dialog (the storage-medium choice has
// its ids in control/media/media_ids.h). Plain defines: the resource
// compiler reads this header too.
#pragma once

#define IDD_ISSUE_CODE 108
#define IDD_REVOKE_REASON 111
#define IDD_NEW_PASSWORD 122

// Issue codes.
#define IDC_ISSUE_PROMPT 271
#define IDC_ISSUE_REFERENCE 411
#define IDC_ISSUE_AUTH_CODE 412

// New password.
#define IDC_NEWPW_PIN 104
#define IDC_NEWPW_PASSWORD 105
#define IDC_NEWPW_PIN_LABEL 106
#define IDC_NEWPW_REPEAT 107
#define IDC_NEWPW_RULE 270

// Revocation reason.
#define IDC_REASON_KEY_COMPROMISE 401
#define IDC_REASON_AFFILIATION 402
#define IDC_REASON_CESSATION 403
