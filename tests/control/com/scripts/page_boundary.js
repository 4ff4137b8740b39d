// What a hostile page can make the control do, tried as such a page would,
// with a person who cancels every dialog but those this story needs:
// requests naming "allowed.txt", "R" leaving once, the first item of a
// series of signatures, and one more VID check; asked whether the page may
// change a setting, the person says no.
// answer: 웹 페이지 요청 확인|allowed.txt|1
// answer: 웹 페이지 요청 확인|본인확인 값(R)|1
// answer: 웹 페이지 요청 확인|series item 1|1
// answer: 웹 페이지 요청 확인|여러 번 확인했습니다|1
// answer: 인증서 관리|설정을 바꾸려고|7

var DN = "cn=TestUser01()0061234567890101,ou=TestBank,ou=personal4IB,o=yessign,c=KR";
var PASSWORD = "Npki#Test01";
var NUMBER = "8001011234565";
var ENVELOPE = "MIIBUwYJKoZIhvcNAQcDoIIBRDCCAUACAQAxgf0wgfoCAQAwYzBXMQswCQYDVQQGEwJLUjEQMA4GA1UEChMHeWVzc2lnbjEVMBMGA1UECxMMQWNjcmVkaXRlZENBMR8wHQYDVQQDExZ5ZXNzaWduQ0EgVGVzdCBDbGFzcyAxAggUUfz738ol2zANBgkqhkiG9w0BAQEFAASBgMC1It7DW/rn0rjvl1qKMKdNEsdbwWHm5VT60gKJPmze5mja/sPwfiK4oX22/M6rvbVC83QBCxamm+t0fcieSMHZmf1NympRGUGi6A6zDemV+EE/TKJobWA+W9bk+PKBjzE8EO3P7n0BayzVWl9eyFYzKby07sHhTj/bcrK2wOObMDsGCSqGSIb3DQEHATAUBggqhkiG9w0DBwQIM+JgGexLhrqAGMf+0b6zu0/Lzo2GiyJ55E/+B51gEmtn1g==";
var INVALID_INPUT = 110001, CANCELLED = -1, LOCKED = 110040;

var ax = new ActiveXObject("AxSelvaneUniv.AxSelvaneUniv");
var fso = new ActiveXObject("Scripting.FileSystemObject");
var shell = new ActiveXObject("WScript.Shell");
var withPki = shell.Environment("PROCESS")("TK_PAGE_PKI") !== "";
var ownUrl = WScript.Arguments(0);
var folder = WScript.Arguments(2);

function put(path, text) {
  var f = fso.CreateTextFile(path, true);
  f.Write(text);
  f.Close();
}
function contents(path) {
  if (!fso.FileExists(path)) return null;
  var f = fso.OpenTextFile(path, 1);
  var text = f.AtEndOfStream ? "" : f.ReadAll();
  f.Close();
  return text;
}

// Places that are never a page's: refused before anyone is asked, files
// as they were.
var toolkitIni = "C:\\Program Files\\Travo\\TravoMOVRA-SelvaneUniv\\AxMOVRA.ini";
var iniBefore = contents(toolkitIni);
var winIniBefore = contents("C:\\windows\\win.ini");
// (Wine's shell has no SpecialFolders and ends the expansion with a NUL.)
var appData = shell.ExpandEnvironmentStrings("%APPDATA%").replace(/\u0000/g, "");
var startup = appData + "\\Microsoft\\Windows\\Start Menu\\Programs\\Startup";
var refused = ["C:\\windows.\\win.ini", "C:\\Windows\\win.ini", startup + "\\run.bat", toolkitIni,
               "C:\\PROGRA~1\\Travo\\TravoMOVRA-SelvaneUniv\\AxMOVRA.ini", "\\\\?\\C:\\x.txt",
               "\\\\attacker\\share\\x.txt", "x.txt", folder + "\\a.txt:stream", folder + "\\nul.txt",
               "C:\\Program Files\\NPKI\\KISA\\root.der"];
put(folder + "\\message.sig", "not a message");
for (var i = 0; i < refused.length; i++) {
  check("VerifySignedDataForFile to " + refused[i],
        ax.VerifySignedDataForFile(folder + "\\message.sig", refused[i], 0), "");
  check("its code", ax.GetErrorCode(), INVALID_INPUT);
  check("VerifyCtl of " + refused[i], ax.VerifyCtl(refused[i]), INVALID_INPUT);
  ax.FileEncipher("SEED", ax.GenSymmetricKey("SEED"), refused[i]);
  check("FileEncipher of " + refused[i], ax.ComGetErrorCode(), INVALID_INPUT);
  ax.FileDecipher("SEED", ax.GenSymmetricKey("SEED"), refused[i]);
  check("FileDecipher of " + refused[i], ax.ComGetErrorCode(), INVALID_INPUT);
  check("EncryptPrikey of " + refused[i], ax.EncryptPrikey(refused[i], ""), 70001);
}
check("the toolkit's AxMOVRA.ini unchanged", contents(toolkitIni), iniBefore);
check("win.ini unchanged", contents("C:\\windows\\win.ini"), winIniBefore);
check("nothing in the Startup folder", fso.FileExists(startup + "\\run.bat"), false);

// Files the person is asked about, by their full names: a no leaves no
// trace, and a file that exists answers as one that does not.
var key = ax.GenSymmetricKey("SEED");
put(folder + "\\allowed.txt", "the person's document");
put(folder + "\\secret.txt", "not for the page");
ax.FileEncipher("SEED", key, folder + "\\secret.txt");
check("FileEncipher cancelled", ax.ComGetErrorCode(), CANCELLED);
check("no encrypted copy", fso.FileExists(folder + "\\secret.txt.enc"), false);
ax.FileEncipher("SEED", key, folder + "/./allowed.txt");
check("FileEncipher with the person's yes", ax.ComGetErrorCode(), 0);
check("its encrypted copy", fso.FileExists(folder + "\\allowed.txt.enc"), true);
check("VerifyCtl of an existing file", ax.VerifyCtl(folder + "\\secret.txt"), CANCELLED);
check("VerifyCtl of a missing file", ax.VerifyCtl(folder + "\\missing.ctl"), CANCELLED);

// Two page objects in one process: neither reads nor plants the other's key.
var first = new ActiveXObject("AxSelvaneUniv.AxSelvaneUniv");
var second = new ActiveXObject("AxSelvaneUniv.AxSelvaneUniv");
check("a fresh object has no key", first.SymmEncrypt("SEED", "", "x"), "");
var firstKey = first.GenSymmetricKey("SEED");
var sealed = first.SymmEncrypt("SEED", "", "first's text");
check("the other object cannot read it", second.SymmDecrypt("SEED", "", sealed), "");
second.GenSymmetricKey("SEED");
check("a key planted by the other changes nothing",
      first.SymmDecrypt("SEED", firstKey, first.SymmEncrypt("SEED", "", "still first's")), "still first's");
check("genSecureChannel", first.genSecureChannel(ownUrl), 0);
var overChannel = first.secureChannel(ownUrl, "channel text", "ENC");
check("first reads its channel", first.secureChannel(ownUrl, overChannel, "DEC"), "channel text");
check("second has no channel", second.secureChannel(ownUrl, overChannel, "DEC"), "");

// A man in the middle names a weaker cipher in the unauthenticated answer.
function offer(cipher) {
  var http = new ActiveXObject("Msxml2.XMLHTTP.6.0");
  http.open("GET", ownUrl + "?SET_CIPHER=" + cipher, false);
  http.send();
  return http.status;
}
var weak = ["RC2", "DES", "3DES"];
for (var w = 0; w < weak.length; w++) {
  check("server offers " + weak[w], offer(weak[w]), 200);
  check("genSecureChannel under " + weak[w], first.genSecureChannel(ownUrl), -1);
}
check("server offers SEED again", offer("SEED"), 200);
check("the agreed channel stands", first.secureChannel(ownUrl, overChannel, "DEC"), "channel text");

// Settings that weaken protection pass the page-settings rule: the person
// says no.
check("SetPKCSInform DES", ax.SetPKCSInform(-1, -1, -1, -1, -1, -1, -1, -1, "DES"), CANCELLED);
check("SetPKCSInform RC2", ax.SetPKCSInform(-1, -1, -1, -1, -1, -1, -1, -1, "RC2"), CANCELLED);
check("SetCMInform MD2-DES", ax.SetCMInform("PBE_ENCALGO_MD2DES"), CANCELLED);
check("SetSubjectInform without policy", ax.SetSubjectInform("HARDDISK", 0, 8, 2, 0, 0), CANCELLED);
check("AxMOVRA.ini still as it was", contents(toolkitIni), iniBefore);
check("what keeps protection needs no yes", ax.SetPKCSInform(-1, -1, -1, -1, -1, -1, -1, -1, "SEED"), 0);

if (withPki) {
  // A password held across calls never spares the person's yes.
  check("DecryptEnvelopedData", ax.DecryptEnvelopedData(DN, PASSWORD, ENVELOPE), "opened in the page");
  check("a later signature with the held password", ax.MultiSignedData_Policy(DN, "", "pay mallory", 0), "");
  check("its code", ax.GetErrorCode(), CANCELLED);
  var signedItems = 0;
  for (var item = 1; item <= 5; item++)
    if (ax.MultiSignedData_Policy(DN, "", "series item " + item, 0) !== "") signedItems++;
  check("one yes for a series of five", signedItems, 5);
  check("a VID answer with the held set", ax.ValidCert_VID(DN, "", NUMBER), CANCELLED);
  check("the hashed VID", ax.Make_hVID(DN, PASSWORD, NUMBER), "");
  check("its code", ax.GetErrorCode(), CANCELLED);

  // The page's own numbers: a handful of answers, then the person.
  var r = ax.GetRFromKey(DN, PASSWORD);
  check("R with the person's yes", r.length > 0, true);
  var guesses = ["8001011234566", "8001011234567", "8001011234568"];
  for (var g = 0; g < guesses.length; g++) check("guess " + g, ax.ValidCert_VID(DN, r, guesses[g]), 70017);
  check("one more, with the person's yes", ax.ValidCert_VID(DN, r, NUMBER), 0);

  // Ten wrong passwords lock the set for this page object, not another's.
  for (var t = 0; t < 10; t++) ax.SignedData(DN, "Wrong#" + t, "x");
  check("the right password after ten wrong", ax.SignedData(DN, PASSWORD, "x"), "");
  check("locked", ax.GetErrorCode(), LOCKED);
  var other = new ActiveXObject("AxSelvaneUniv.AxSelvaneUniv");
  check("another page object signs", other.SignedData(DN, PASSWORD, "x") !== "", true);
}

WScript.Quit(failures);
