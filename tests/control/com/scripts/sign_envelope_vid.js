// Signing, enveloping and the identity check as a page scripts them, with
// the test PKI's user01 on the prefix's hard disk (installed by the runner
// when TK_PAGE_PKI names the test PKI; without it the script only checks
// the refusals). Prints one line per failed check and quits with their
// number. The person at the page lets the VID check with the set opened
// for the envelope run (its password is held from that call).
// answer: 웹 페이지 요청 확인|본인확인(VID)|1

var DN = "cn=TestUser01()0061234567890101,ou=TestBank,ou=personal4IB,o=yessign,c=KR";
var PASSWORD = "Npki#Test01";
var NUMBER = "8001011234565";
// "opened in the page", enveloped by OpenSSL for user01's key-management
// certificate (triple DES).
var ENVELOPE = "MIIBUwYJKoZIhvcNAQcDoIIBRDCCAUACAQAxgf0wgfoCAQAwYzBXMQswCQYDVQQGEwJLUjEQMA4GA1UEChMHeWVzc2lnbjEVMBMGA1UECxMMQWNjcmVkaXRlZENBMR8wHQYDVQQDExZ5ZXNzaWduQ0EgVGVzdCBDbGFzcyAxAggUUfz738ol2zANBgkqhkiG9w0BAQEFAASBgMC1It7DW/rn0rjvl1qKMKdNEsdbwWHm5VT60gKJPmze5mja/sPwfiK4oX22/M6rvbVC83QBCxamm+t0fcieSMHZmf1NympRGUGi6A6zDemV+EE/TKJobWA+W9bk+PKBjzE8EO3P7n0BayzVWl9eyFYzKby07sHhTj/bcrK2wOObMDsGCSqGSIb3DQEHATAUBggqhkiG9w0DBwQIM+JgGexLhrqAGMf+0b6zu0/Lzo2GiyJ55E/+B51gEmtn1g==";

var ax = new ActiveXObject("AxSelvaneUniv.AxSelvaneUniv");
var shell = new ActiveXObject("WScript.Shell");
var withPki = shell.Environment("PROCESS")("TK_PAGE_PKI") !== "";

// Refusals that need no certificate.
check("SignedData without data", ax.SignedData(DN, PASSWORD, ""), "");
check("code without data", ax.GetErrorCode(), 110001);
check("VerifySignedData without message", ax.VerifySignedData("", "", 0), "");
check("code without message", ax.GetErrorCode(), 110001);

// Digested data needs no certificate either.
var digested = ax.GenDigestedData("digest in the page", -1);
check("VerifyDigestedData", ax.VerifyDigestedData(digested, ""), "digest in the page");

if (withPki) {
  var signed = ax.SignedData(DN, PASSWORD, "signed in the page");
  check("SignedData code", ax.GetErrorCode(), 0);
  check("VerifySignedData", ax.VerifySignedData(signed, "", 0), "signed in the page");
  check("VerifySignedData code", ax.GetErrorCode(), 0);
  check("detached content that differs", ax.VerifySignedData(signed, "other", 0), "");

  check("DecryptEnvelopedData", ax.DecryptEnvelopedData(DN, PASSWORD, ENVELOPE), "opened in the page");
  check("DecryptEnvelopedData code", ax.GetErrorCode(), 0);

  // The set opened for the envelope gives R for the check.
  check("ValidCert_VID", ax.ValidCert_VID(DN, "", NUMBER), 0);
  check("ValidCert_VID wrong number", ax.ValidCert_VID(DN, "", "8001011234566"), 70017);
}

WScript.Quit(failures);
