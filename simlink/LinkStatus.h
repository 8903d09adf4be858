#pragma once
// Whether the simulator behind the open session is reachable right now. False without a
// session; a simulator in another process can go away and come back while the session stays
// open, and the window shows that.

namespace simlink {

bool simulator_link_up();

}  // namespace simlink
