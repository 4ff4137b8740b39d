// The cryptographic methods and the encrypted channel as a page scripts
// them. The runner passes the URL of the loopback key-exchange server,
// whose certificate the configuration pins, as the first argument, another
// host's as the second and a folder for files as the third.

var ax = new ActiveXObject("AxSelvaneUniv.AxSelvaneUniv");

// Keys: Base64 of key then IV; unknown names refused.
var key = ax.GenSymmetricKey("seed");
check("GenSymmetricKey length", key.length, 44);
check("GenSymmetricKey AES", ax.GenSymmetricKey("AES"), "");
check("code of AES", ax.GetErrorCode(), 30008);

// Round trips, Korean text included (the workers speak UTF-8).
var names = ["SEED", "3DES", "DES", "RC2"];
for (var i = 0; i < names.length; i++) {
  var k = ax.GenSymmetricKey(names[i]);
  var sealed = ax.SymmEncrypt(names[i], k, "\uD55C\uAE00 text " + names[i]);
  check("SymmDecrypt " + names[i], ax.SymmDecrypt(names[i], k, sealed), "\uD55C\uAE00 text " + names[i]);
}
// Without a key the workers use the session key of the last GenSymmetricKey.
var last = ax.GenSymmetricKey("SEED");
check("empty key uses the session key", ax.SymmDecrypt("SEED", last, ax.SymmEncrypt("SEED", "", "abc")), "abc");

// Digests and HMAC.
check("MsgDigest sha256", ax.MsgDigest("sha256", "abc"), "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0=");
check("VerifyMsgDigest", ax.VerifyMsgDigest("SHA256", "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0=", "abc"), 0);
check("VerifyMsgDigest padding", ax.VerifyMsgDigest("SHA256", "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0", "abc"), 110019);
var mac = ax.GenHMACsha1("what do ya want for nothing?", "SmVmZQ==");
check("GenHMACsha1", mac, "7/zfauXrL6LSdBbV8YTfnCWafHk=");
check("VerifyHMACsha1", ax.VerifyHMACsha1("what do ya want for nothing?", "SmVmZQ==", mac), 0);
// A key that is not Base64 is refused, never read as zero bytes.
check("GenHMACsha1 with a key that is not Base64", ax.GenHMACsha1("data", "!!!!"), "");
check("its code", ax.GetErrorCode(), 20010);
check("Base64Decode of text that is not Base64", ax.BASE64Decode("Zm9v=Zm9v"), "");
check("its code", ax.GetErrorCode(), 20010);

// The encrypted channel with the loopback server.
check("the runner's server URLs and folder", WScript.Arguments.length, 3);
if (WScript.Arguments.length > 0) {
  var url = WScript.Arguments(0);
  check("genSecureChannel", ax.genSecureChannel(url), 0);
  var enc = ax.secureChannel(url, "\uD55C\uAE00 over the channel", "ENC");
  check("secureChannel DEC", ax.secureChannel(url, enc, "DEC"), "\uD55C\uAE00 over the channel");
  // Without a key the object's own agreed key serves: the server reads it.
  var sealedForServer = ax.SymmEncrypt("SEED", "", "for the server");
  var http = new ActiveXObject("Msxml2.XMLHTTP.6.0");
  http.open("GET", url + "?DECRYPT=" + encodeURIComponent(sealedForServer), false);
  http.send();
  check("server decrypts", http.status + " " + http.responseText, "200 for the server");
  // Another host's server gets nothing.
  if (WScript.Arguments.length > 1) {
    check("genSecureChannel other host", ax.genSecureChannel(WScript.Arguments(1)), -1);
    check("channel unchanged", ax.secureChannel(url, enc, "DEC"), "\uD55C\uAE00 over the channel");
  }
}

WScript.Quit(failures);
