#pragma once
// What runs an embedded simulator's frames. The simulator makes its own (FrameThread: a thread
// that keeps time and sleeps while no request is active); a caller that runs the frames itself
// hands the simulator another through EmbeddedSim::set_frame_driver.

namespace simlink {

class EmbeddedSim;

class FrameDriver {
public:
    virtual ~FrameDriver() = default;

    // Whether the aircraft keeps flying in wall-clock time between frames. A driver that runs
    // frames by hand keeps it still between them, so each frame is exactly one step.
    virtual bool keeps_time() const = 0;
    // From start() until stop() returns the driver may call sim.run_frame() from one thread.
    virtual void start(EmbeddedSim& sim) = 0;
    // Returns once no frame runs or will run on the driver's behalf.
    virtual void stop() = 0;
    // Whether a request is active, so frames are wanted. Called with the simulator's lock held,
    // also before start(): only note it and wake the frames.
    virtual void want_frames(bool wanted) = 0;
};

}  // namespace simlink
