/*
 * Keeps registered hooks in a fixed array and calls them in registration order at each stage of
 * the control phase, skipping null ones.
 */
#include "control/services.h"

#include "link/codes.h"

namespace qvx {
namespace {

Service services[MAX_SERVICES];
int service_count = 0;

}  // namespace

bool add_service(const Service& service) {
  if (service_count == MAX_SERVICES) return false;
  services[service_count++] = service;
  return true;
}

void remove_services() { service_count = 0; }

void services_link_found() {
  for (int i = 0; i < service_count; ++i)
    if (services[i].link_found) services[i].link_found();
}

void services_pass_done() {
  for (int i = 0; i < service_count; ++i)
    if (services[i].pass_done) services[i].pass_done();
}

int services_between_passes() {
  // The first RC_TIMEOUT ends the loop, so later services get no call in that pass; other results
  // are ignored.
  for (int i = 0; i < service_count; ++i)
    if (services[i].between_passes && services[i].between_passes() == RC_TIMEOUT) return RC_TIMEOUT;
  return 0;
}

void services_link_lost() {
  for (int i = 0; i < service_count; ++i)
    if (services[i].link_lost) services[i].link_lost();
}

}  // namespace qvx
