// The program: the command line and the settings, checked before the
// terminal is taken, then the panel's own main from title to exit.
#include <cstdio>
#include <cstdlib>

#include "commands/commands.h"
#include "control/control.h"
#include "link/link.h"
#include "main/options.h"
#include "platform/platform.h"

namespace {

constexpr int COM_BASES[qvx::COM_PORTS] = {qvx::COM1, qvx::COM2, qvx::COM3, qvx::COM4};

}  // namespace

int main(int argc, char** argv) {
  qvx::Options options;
  int status = qvx::parse_options(argc, argv, options);
  if (status >= 0) return status;
  if (options.list_ports) {
    qvx::list_ports();
    return 0;
  }
  const char* why = nullptr;
  if (!qvx::set_access_code(std::getenv("QUORVIX_ACCESS_CODE"), &why)) {
    std::fprintf(stderr, "quorvix: QUORVIX_ACCESS_CODE: %s\n", why);
    return 2;
  }
  if (options.device) {
    qvx::set_com_device(1, options.device);
    options.com = 1;
  }
  qvx::platform_start();
  int rc = options.com ? qvx::run_on_port(COM_BASES[options.com - 1]) : qvx::run();
  qvx::platform_stop();
  return rc;
}
