// The test PKI's yessign key folders on the mapped drive C: as a user's hard
// disk holds them, with a configuration that names the yessign CA and its
// hard-disk media.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "control_fixture.h"
#include "support/test_paths.h"

namespace tk_test {

// The shipped configuration with the test PKI's yessign CA, whose hard-disk
// media hold the user folders.
inline std::string configuration_with_yessign(const std::string& shipped) {
  std::string ini = shipped;
  ini.replace(ini.find("CA1=TESTCA\r\n"), 12, "CA1=TESTCA\r\nCA2=YESSIGN\r\n");
  const std::string section =
      "[YESSIGN]\r\nCA_KEY=YESSIGN\r\nCA_NAME=yessign\r\n"
      "CA_DN=cn=yessignCA Test Class 1,ou=AccreditedCA,o=yessign,c=KR\r\nCA_CTLDN=\r\n"
      "CA_DS_IP=127.0.0.1\r\nCA_DS_PORT=389\r\nCA_DS_BASEDN=o=yessign,c=KR\r\nCA_ISPUBLIC=1\r\n"
      "[YESSIGN.MEDIA_LIST]\r\n"
      "MID=HARDDISK\r\nMNAME=disk\r\nMPATH=C:\\Program Files\\NPKI\\yessign\\USER\r\n"
      "MPATHTYPE=CERTPATH_CATDEFAULT\r\n"
      "MID=HARDDISK2\r\nMNAME=disk\r\nMPATH=C:\\Program Files\\NPKI\\yessign\\USER\r\n"
      "MPATHTYPE=CERTPATH_CATDEFAULT\r\n";
  ini.insert(ini.find("[ROOTCA]"), section);
  return ini;
}

// Copies the sets of the DNs into "C:\\Program Files\\NPKI\\yessign\\USER" and
// names the CA in the control's configuration (before the control starts).
inline void install_yessign_sets(const ControlDrive& drive, const std::vector<std::string>& dns) {
  const std::string ini = drive.toolkit_file("AxMOVRA.ini");
  write_bytes(ini, configuration_with_yessign(read_bytes(ini)));
  namespace fs = std::filesystem;
  const fs::path users = fs::path(data_path("pki")) / "NPKI" / "yessign" / "USER";
  const fs::path target = fs::path(drive.file("Program Files/NPKI/yessign/USER"));
  fs::create_directories(target);
  for (const std::string& dn : dns) fs::copy(users / dn, target / dn, fs::copy_options::recursive);
}

}  // namespace tk_test
