// The parts beside the panel (the network server, the activity log) take
// part in the control phase through these hooks, which main registers
// before run(); control knows none of them. Any hook may be null.
#pragma once

namespace qvx {

struct Service {
  void (*link_found)();     // a control phase starts: the receiver answered
  void (*pass_done)();      // a polling pass read the receiver: the state is fresh
  int (*between_passes)();  // after the pass's key: remote commands; RC_TIMEOUT when the link is lost
  void (*link_lost)();      // the control phase ended by a lost link
};

constexpr int MAX_SERVICES = 4;
// False when MAX_SERVICES are registered already.
bool add_service(const Service& service);
void remove_services();

void services_link_found();
void services_pass_done();
int services_between_passes();  // the first RC_TIMEOUT, else 0
void services_link_lost();

}  // namespace qvx
