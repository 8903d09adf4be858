#pragma once
// Acknowledging what a TCP socket has received at once, rather than after the kernel's delayed
// acknowledgement (up to 40 ms). FlightGear writes each frame's listener messages in one send;
// when the previous frame's segment is still unacknowledged, its sender holds the next frame
// back until the acknowledgement comes (Nagle's rule), so a delayed acknowledgement delays a
// whole frame of values by up to two frames at 60 fps.

#include <cstdint>

namespace simlink::flightgear {

// The descriptor of this process's TCP socket from local_port to peer_port on the loopback or
// any address; -1 when there is none. Qt's WebSocket does not hand out its socket.
int find_tcp_socket(uint16_t local_port, uint16_t peer_port);

// Sends the acknowledgement of everything received so far now (Linux TCP_QUICKACK, which the
// kernel drops again by itself, so it is set after each read). Does nothing for fd < 0.
void acknowledge_now(int fd);

}  // namespace simlink::flightgear
