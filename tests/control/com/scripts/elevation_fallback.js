// With "Elevation=1" in the configuration the control asks for the
// elevated second instance on Windows 6.x; where the system cannot make it
// (Wine has no elevation moniker) the ordinary in-process instance serves
// and the methods answer as without the setting.
var fso = new ActiveXObject("Scripting.FileSystemObject");
var ini = "C:\\Program Files\\Travo\\TravoMOVRA-SelvaneUniv\\AxMOVRA.ini";
var original = fso.OpenTextFile(ini, 1).ReadAll();
var out = fso.CreateTextFile(ini, true);
out.Write(original + "\r\n[CONTROL]\r\nElevation=1\r\n");
out.Close();

try {
  var ax = new ActiveXObject("AxSelvaneUniv.AxSelvaneUniv");
  ax.ElevationAdmin();
  check("BASE64Encode through the fallback instance", ax.BASE64Encode("abc"), "YWJj");
  check("code", ax.GetErrorCode(), 0);
} finally {
  out = fso.CreateTextFile(ini, true);
  out.Write(original);
  out.Close();
}
WScript.Quit(failures);
