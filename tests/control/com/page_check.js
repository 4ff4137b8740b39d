// What every page script starts with (the runner puts it in front of each):
// the failure count the script quits with and the check that prints one
// line per failed check.
var failures = 0;

// Wine's cscript writes an echoed line in the console's code page into a
// buffer of one byte per character, so Korean text (two bytes each under
// code page 949) overruns its heap. The line shows every character outside
// printable ASCII as \uXXXX.
function ascii_line(text) {
  return String(text).replace(/[^ -~]/g, function (ch) {
    return "\\u" + (0x10000 + ch.charCodeAt(0)).toString(16).slice(1);
  });
}

function check(name, got, want) {
  if (got !== want) {
    failures++;
    WScript.Echo(ascii_line("FAIL " + name + ": got [" + got + "], want [" + want + "]"));
  }
}
