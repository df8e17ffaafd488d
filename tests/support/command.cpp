#include "tests/support/command.h"

#include "tests/support/process.h"

namespace e2e {

std::optional<Finished> run_to_end(std::vector<std::string> argv, const Env& env, milliseconds timeout) {
  Process p(std::move(argv), env);  // killed on the way out if it has not ended
  std::optional<Exit> e = p.wait_exit(timeout);
  if (!e) return std::nullopt;
  return Finished{*e, p.out(), p.err()};
}

}  // namespace e2e
