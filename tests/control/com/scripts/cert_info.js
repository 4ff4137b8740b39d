// The information methods as a page scripts them, with the test PKI's
// user01 on the prefix's hard disk (installed by the runner when
// TK_PAGE_PKI names the test PKI; without it only the refusals are
// checked). Prints one line per failed check and quits with their number.
// The person lets the signing trial read the two files the page names.
// answer: 웹 페이지 요청 확인|서명 시험|1

var DN = "cn=TestUser01()0061234567890101,ou=TestBank,ou=personal4IB,o=yessign,c=KR";
var ax = new ActiveXObject("AxSelvaneUniv.AxSelvaneUniv");
var shell = new ActiveXObject("WScript.Shell");
var pki = shell.Environment("PROCESS")("TK_PAGE_PKI");

check("GetCertInfo of a DN that leaves the folder", ax.GetCertInfo("cn=x\\..\\..,o=yessign,c=KR"), "");
check("its code", ax.GetErrorCode(), 110001);

if (pki !== "") {
  var fields = ax.GetCertInfo(DN).split("|");
  check("GetCertInfo fields", fields.length, 5);
  check("GetCertInfo common name", fields[1], "TestUser01()0061234567890101");
  check("GetCertInfo code", ax.GetErrorCode(), 0);

  // The signing trial with the certificate and key files of the test PKI.
  var folder = "Z:" + pki.replace(/\//g, "\\");
  check("KeyCMP_Signed", ax.KeyCMP_Signed(folder + "\\certs\\user01-sign.der",
                                          folder + "\\keys\\user01-sign.p8", "", 0), 0);
  check("KeyCMP_Signed code", ax.GetErrorCode(), 0);
  ax.KeyCMP_Signed(folder + "\\certs\\user01-sign.der", folder + "\\keys\\user03-sign.p8", "", 0);
  check("KeyCMP_Signed with another key", ax.GetErrorCode() !== 0, true);
}

WScript.Quit(failures);
