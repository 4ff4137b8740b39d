// The main job as a web page scripts the installed control: issue a
// certificate through CMP, list it, sign a text and a file and verify both,
// envelope to a directory recipient and decrypt, validate by CRL and by
// OCSP, export and import PKCS#12, revoke through CMP and see validation by
// CRL and by OCSP refuse the revoked certificate, change the password.
//
//   cscript //nologo main_job.js PHASE WORK CMP_PORT DS_PORT ISSUED_DN
//                                ISSUED_PASSWORD CHANGED_PASSWORD
//
// PHASE "before" runs everything up to the revocation, "after" the rest
// (OpenSSL looks at the CA's CRL and responder between them). WORK is the
// folder for the outputs that OpenSSL checks afterwards; ISSUED_DN is the
// subject the CMP CA gives the certificate it issues; the person at the page
// gives it ISSUED_PASSWORD and later changes that to CHANGED_PASSWORD in the
// certificate manager. Every step prints
// one line "STEP<tab>name<tab>result<tab>milliseconds<tab>detail"; the
// result is "passed", "failed" or "not built" (the operation answers the
// stand-in code 110000, or a piece it needs answers with the code that
// says it is missing).
var NOT_BUILT = 110000;
var NO_TRUSTED_ROOT = 50088;      // validation without root-CA trust
var NO_DIRECTORY_SERVER = 50048;
var REVOKED_KEY_COMPROMISE = 50052;  // revoked for the reason the page chose
var FIXTURE_DN = "cn=TestUser01()0061234567890101,ou=TestBank,ou=personal4IB,o=yessign,c=KR";
var FIXTURE_PASSWORD = "Npki#Test01";
var TEXT = "signed in the page";
var SECRET = "enveloped in the page";

var args = WScript.Arguments;
var phase = args(0), work = args(1), cmpPort = parseInt(args(2), 10), dsPort = parseInt(args(3), 10);
var issuedDn = args(4), issuedPassword = args(5), changedPassword = args(6);
var ax = new ActiveXObject("AxSelvaneUniv.AxSelvaneUniv");
var fso = new ActiveXObject("Scripting.FileSystemObject");

function path(name) { return work + "\\" + name; }
function save(name, text) {
  var f = fso.CreateTextFile(path(name), true);
  f.Write(text);
  f.Close();
}
function load(name) {
  if (!fso.FileExists(path(name))) return "";
  var f = fso.OpenTextFile(path(name), 1);
  var text = f.AtEndOfStream ? "" : f.ReadAll();
  f.Close();
  return text;
}

// The set the page signs, envelopes and validates with: the test PKI's
// user01 (placed on the hard disk by the runner), whom the test
// directory, its CRLs and the responder know; the certificate issued
// through CMP is listed and checked on its own.
function currentSet() {
  return { dn: FIXTURE_DN, password: FIXTURE_PASSWORD };
}

function report(name, result, started, detail) {
  var ms = new Date().getTime() - started;
  // ascii_line (tests/control/com/page_check.js, put in front by the
  // runner): Wine's cscript overruns its heap echoing Korean text.
  WScript.Echo("STEP\t" + name + "\t" + result + "\t" + ms + "\t" + ascii_line(detail || ""));
  return result;
}
// Runs one step: body returns true (passed), a text saying what was wrong,
// or {missing: why} for a step this page cannot take yet. A failure with
// the stand-in code, or with one of the codes in missing (code -> what is
// not there yet), is "not built".
var results = {};
function step(name, body, missing) {
  var started = new Date().getTime();
  var outcome;
  try {
    outcome = body();
  } catch (e) {
    outcome = "exception " + e.message;
  }
  var code = ax.GetErrorCode();
  var result, detail = "";
  if (outcome === true) {
    result = "passed";
  } else if (typeof outcome === "object") {
    result = "not built";
    detail = outcome.missing;
  } else if (code === NOT_BUILT) {
    result = "not built";
    detail = "answers " + NOT_BUILT;
  } else if (missing && missing[code]) {
    result = "not built";
    detail = missing[code] + " (" + code + ")";
  } else {
    result = "failed";
    detail = outcome + " (code " + code + ")";
  }
  results[name] = result;
  return report(name, result, started, detail);
}
var VALIDATION_MISSING = {};
VALIDATION_MISSING[NO_TRUSTED_ROOT] = "root-CA trust";
// Issuing and the conversions ask the user in dialogs; without a display
// they end as cancelled, which is this script's missing answer, not theirs.
var DIALOG_MISSING = {};
DIALOG_MISSING[-1] = DIALOG_MISSING[110007] = "a dialog the page script does not answer yet";
var DIRECTORY_MISSING = {};
DIRECTORY_MISSING[NO_DIRECTORY_SERVER] = "the CAs' directory servers for a recipient search";

function isCode(want) {
  var code = ax.GetErrorCode();
  return code === want ? true : "code " + code + ", want " + want;
}

function before() {
  step("set CMP server", function () {
    return ax.SetCMPInform("127.0.0.1", cmpPort, "", "127.0.0.1", dsPort, 0, 2) === 0 || "refused";
  });
  step("issue certificate (CMP)", function () {
    var rc = ax.IssueCertificate("REF1234567", "AUTH7654321");
    return rc === 0 || "answer " + rc;
  }, DIALOG_MISSING);
  var set = currentSet();
  step("list certificate", function () {
    // "CA|common name|not before|not after|policy type" of the issued set,
    // or of user01 when issuing did not pass.
    var dn = results["issue certificate (CMP)"] === "passed" ? issuedDn : set.dn;
    var info = ax.GetCertInfo(dn).split("|");
    return (info.length === 5 && dn.indexOf("cn=" + info[1] + ",") === 0) || "record [" + info.join("|") + "]";
  });
  step("sign text", function () {
    var signed = ax.SignedData(set.dn, set.password, TEXT);
    if (signed === "") return "no message";
    save("signed_text.b64", signed);
    return isCode(0);
  });
  step("sign file", function () {
    save("document.txt", "a document signed as a file\r\n");
    var r = ax.SignedDataFile(set.dn, set.password, path("document.txt"), path("document.p7s"));
    return ax.GetErrorCode() === 0 && fso.FileExists(path("document.p7s")) || "no signed file (" + r + ")";
  });
  step("verify text", function () {
    var content = ax.VerifySignedData(load("signed_text.b64"), "", 0);
    return content === TEXT || "content [" + content + "]";
  });
  step("verify file", function () {
    ax.VerifySignedDataFile(path("document.p7s"), path("document.out"), 0);
    if (ax.GetErrorCode() !== 0) return "refused";
    return load("document.out") === load("document.txt") || "content differs";
  });
  step("envelope to directory recipient", function () {
    var env = ax.EnvelopedData(set.dn, SECRET, 0);
    if (env === "") return "no message";
    save("enveloped.b64", env);
    return isCode(0);
  }, DIRECTORY_MISSING);
  // OpenSSL's envelope to the same certificate (made by the runner) is
  // opened as well, so that decryption is checked on its own.
  step("decrypt envelope", function () {
    var opened = ax.DecryptEnvelopedData(set.dn, set.password, load("enveloped.b64"));
    return opened === SECRET || "content [" + opened + "]";
  }, results["envelope to directory recipient"] === "passed" ? null : { 110001: "no envelope of the control" });
  step("decrypt OpenSSL's envelope", function () {
    var opened = ax.DecryptEnvelopedData(set.dn, set.password, load("openssl_envelope.b64"));
    return opened === SECRET || "content [" + opened + "]";
  });
  step("validate by CRL", function () {
    ax.SetCVInform(1, "", "", 1, "CRLCHECK_CRL", "CRL_CHECK_FULL", 0);
    ax.VerifySignedData(load("signed_text.b64"), "", 1);
    return isCode(0);
  }, VALIDATION_MISSING);
  step("validate by OCSP", function () {
    ax.SetCVInform(1, "", "", 1, "CRLCHECK_OCSP", "CRL_CHECK_FULL", 0);
    ax.VerifySignedData(load("signed_text.b64"), "", 1);
    return isCode(0);
  }, VALIDATION_MISSING);
  step("export PKCS#12", function () {
    var rc = ax.CertExImport();
    if (rc !== 0) return "answer " + rc;
    return fso.FileExists(path("user01.pfx")) || "no file";
  }, DIALOG_MISSING);
  // The exported file goes back onto the hard disk, over user01's set;
  // the set then still signs.
  step("import PKCS#12", function () {
    var rc = ax.CertImport();
    if (rc !== 0) return "answer " + rc;
    return ax.SignedData(FIXTURE_DN, FIXTURE_PASSWORD, TEXT) !== "" || "the imported set does not sign";
  });
  step("revoke certificate (CMP)", function () {
    // The control asks for the set and the reason (keyCompromise), sends
    // the CA a revocation request signed by the set's key and, once the
    // CA answered that the certificate is revoked, deletes the set.
    var rc = ax.RevokeCertificate();
    return rc === 0 || "answer " + rc + ": " + ax.GetErrorContent();
  }, DIALOG_MISSING);
}

// The text signed before the revocation no longer validates: its signer's
// certificate is on the CA's new CRL and its responder says revoked.
function refusedAsRevoked(method) {
  ax.SetCVInform(1, "", "", 1, method, "CRL_CHECK_FULL", 0);
  var content = ax.VerifySignedData(load("signed_text.b64"), "", 1);
  var code = ax.GetErrorCode();
  return (content === "" && code === REVOKED_KEY_COMPROMISE) || "not refused as revoked (code " + code + ")";
}

function after() {
  step("validation fails after revocation (CRL)", function () {
    return refusedAsRevoked("CRLCHECK_CRL");
  }, VALIDATION_MISSING);
  step("validation fails after revocation (OCSP)", function () {
    return refusedAsRevoked("CRLCHECK_OCSP");
  }, VALIDATION_MISSING);
  step("change password", function () {
    // In the certificate manager the person clicks the issued set and
    // changes its password; the set then signs under the new one only.
    if (ax.GetCertInfo(issuedDn) === "") return { missing: "no issued set" };
    var rc = ax.ManagementCert();
    if (rc !== 1) return "the manager ended with " + rc + ", not its close button";
    if (ax.SignedData(issuedDn, changedPassword, TEXT) === "") return "no signature under the new password; old signs: " + (ax.SignedData(issuedDn, issuedPassword, TEXT) !== "");
    return ax.SignedData(issuedDn, issuedPassword, TEXT) === "" || "the old password still signs";
  });
}

if (phase === "before") before(); else after();
