// The installer the updater downloads in the Windows scenarios: it appends one line, "ran in
// FOLDER", to the file named by STAND_IN_INSTALLER_RECORD, so the test sees that it was started
// and from which working folder.
#include <cstdlib>
#include <filesystem>
#include <fstream>

int main() {
  const char* record = std::getenv("STAND_IN_INSTALLER_RECORD");
  if (!record) return 1;
  std::ofstream out(record, std::ios::app);
  out << "ran in " << std::filesystem::current_path().string() << "\n";
  return out ? 0 : 1;
}
