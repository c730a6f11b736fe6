// A loopback TCP port on which connections are refused, and stay refused while the test
// process runs.
//
// The socket is bound but never listens, and it stays open until the process exits. A port
// that is bound and then closed again can be taken at once by a server in another test
// process (CTest runs many at the same time), which would then answer the "refused" requests.
#pragma once

namespace vktest {

// Returns a fresh such port on each call; -1 if no socket could be bound.
int refusingPort();

}  // namespace vktest
