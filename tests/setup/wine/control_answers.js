// The installed control is created by its program id and answers.
var control = new ActiveXObject("AxSelvaneUniv.AxSelvaneUniv");
WScript.Echo("code=" + control.GetErrorCode());
