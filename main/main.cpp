// The program: the command line and the settings, checked before the
// terminal is taken, then the panel's own main from title to exit.
#include <cstdio>
#include <cstdlib>

#include "commands/commands.h"
#include "control/control.h"
#include "main/options.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  qvx::Options options;
  int status = qvx::parse_options(argc, argv, options);
  if (status >= 0) return status;
  const char* why = nullptr;
  if (!qvx::set_access_code(std::getenv("QUORVIX_ACCESS_CODE"), &why)) {
    std::fprintf(stderr, "quorvix: QUORVIX_ACCESS_CODE: %s\n", why);
    return 2;
  }
  qvx::platform_start();
  int rc = qvx::run();
  qvx::platform_stop();
  return rc;
}
