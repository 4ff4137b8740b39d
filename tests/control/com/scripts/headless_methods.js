// The control as a page scripts it: late-bound calls through IDispatch,
// results and error codes compared with the expected values. Prints one
// line per failed check and quits with the number of failures. The person
// lets the trust list named "missing.ctl" be read.
// answer: 웹 페이지 요청 확인|missing.ctl|1

var UNKNOWN = "\uC54C \uC218 \uC5C6\uB294 \uC5D0\uB7EC\uAC00 \uBC1C\uC0DD\uD588\uC2B5\uB2C8\uB2E4.";
var INVALID_INPUT = "\uC785\uB825\uAC12\uC774 \uC5C6\uAC70\uB098, \uC62C\uBC14\uB974\uC9C0 \uC54A\uC2B5\uB2C8\uB2E4.";

var ax = new ActiveXObject("AxSelvaneUniv.AxSelvaneUniv");

// Base64 of the text's bytes in code page 949.
check("BASE64Encode", ax.BASE64Encode("abc"), "YWJj");
check("code after BASE64Encode", ax.GetErrorCode(), 0);
check("BASE64Encode Korean", ax.BASE64Encode("\uD55C\uAE00"), "x9Gx2w==");
check("BASE64Decode Korean", ax.BASE64Decode("x9Gx2w=="), "\uD55C\uAE00");
check("BASE64Decode stops at a zero byte", ax.BASE64Decode("YWIAY2Q="), "ab");
check("BASE64Encode empty", ax.BASE64Encode(""), "");
check("content after success", ax.GetErrorContent(), UNKNOWN);

// A text outside code page 949 is refused, not approximated.
check("BASE64Encode outside the code page", ax.BASE64Encode("smile \uD83D\uDE00"), "");
check("code of a refused text", ax.GetErrorCode(), 110001);
check("content of a refused text", ax.GetErrorContent(), INVALID_INPUT);

// The token methods read what the PKCS#11 layer keeps: no token here.
check("TokenInit", ax.TokenInit(), 0);
check("GetTokenSerial without a token", ax.GetTokenSerial(), "");
check("GetTokenModel without a token", ax.GetTokenModel(), "");

// A trust list that cannot be read gives the file-read code.
check("VerifyCtl of a missing file", ax.VerifyCtl("C:\\missing.ctl"), 20001);

// The plain methods run in the second instance: its code is not the page
// object's own.
check("BASE64Encode outside the code page", ax.BASE64Encode("smile \uD83D\uDE00"), "");
check("second instance's code", ax.GetErrorCode(), 110001);
check("page object's own code", ax.ComGetErrorCode(), 0);
check("worker called directly", ax.ComBASE64Encode("abc"), "YWJj");

// Methods without a worker.
ax.ElevationAdmin();
ax.SetPolicy("1.2.410.200004.5.2.1.2");
ax.SetPolicy("");
ax.SetPolicies("ignored");
ax.FileDecipher("SEED", "", "C:\\none");

// A second control in the same process shares the second instance.
var other = new ActiveXObject("AxSelvaneUniv.AxSelvaneUniv.1");
check("shared second instance", other.GetErrorCode(), 110001);

WScript.Quit(failures);
