// The panel session's command dispatcher over small fakes, fed arbitrary panel bytes: polls,
// renewals, handshakes, sound, voice and radio commands. The bytes arrive over simulated time
// (see tests/support/ScriptedPanel.h); the first input byte chooses the arrival pattern.
//
// Besides not crashing: a poll is answered with exactly its four-byte reply holding the
// variable's word and switches it on, a command answers only with two-byte frames, the current
// station stays inside the list and the renewal counter never exceeds the number of variables.
#include <chrono>
#include <thread>

#include "FuzzCheck.h"
#include "app/Console.h"
#include "panel/PanelSession.h"
#include "tests/support/FakePanelServices.h"
#include "tests/support/ScriptedPanel.h"

namespace {

using test_support::FakePanelServices;
namespace proto = panel::protocol;

FakePanelServices* fakes = nullptr;

void settle(panel::PanelSession& s) {
    auto busy = [&] {
        return s.backgroundWorker1->IsBusy() || s.backgroundWorker2->IsBusy() ||
               s.backgroundWorker3->IsBusy() || s.backgroundWorker4->IsBusy();
    };
    while (busy())
        std::this_thread::sleep_for(std::chrono::microseconds(50));
}

void check_command(const panel::PanelSession& s, const test_support::ScriptedPort& port,
                   size_t reads_before, size_t writes_before) {
    const auto& w = port.writes;
    for (size_t k = writes_before; k < w.size(); ++k)
        FUZZ_REQUIRE(w[k].size() == proto::kFrameSize || w[k].size() == proto::kPollReplySize);
    if (port.reads.size() > reads_before && port.reads[reads_before] <= proto::kPollLast &&
        w.size() > writes_before && w[writes_before].size() == proto::kPollReplySize) {
        // A poll: one reply, and it holds the variable's word.
        const uint8_t c = port.reads[reads_before];
        FUZZ_REQUIRE(w.size() == writes_before + 1);
        const uint16_t word = c < FakePanelServices::kVariables ? fakes->words[c] : 0;
        if (c < FakePanelServices::kVariables)
            FUZZ_REQUIRE(fakes->active[c]);
        FUZZ_REQUIRE(w.back() ==
                     (std::vector<uint8_t>{c, static_cast<uint8_t>(word & 0xFF),
                                           static_cast<uint8_t>(word >> 8), proto::poll_check(c)}));
    } else {
        for (size_t k = writes_before; k < w.size(); ++k)
            FUZZ_REQUIRE(w[k].size() == proto::kFrameSize && w[k][1] == proto::kFrameFiller);
    }
    FUZZ_REQUIRE(fakes->current < fakes->stations);
    FUZZ_REQUIRE(s.resubscribe >= 0 &&
                 static_cast<size_t>(s.resubscribe.load()) <= FakePanelServices::kVariables);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    console::set_stdout_enabled(false);  // the session writes a line for nearly every command
    fakes = new FakePanelServices;
    for (size_t i = 0; i < fakes->words.size(); ++i)
        fakes->words[i] = static_cast<uint16_t>(i * 613 + 7);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    test_support::ScriptedClock clock(std::chrono::milliseconds(1));
    test_support::ScriptedPort port(clock);
    port.stream(data + 1, size - 1, (data[0] & 3) + 1, (data[0] >> 2) * 2);
    panel::PanelSession session(port, clock, fakes->services());
    while (!port.consumed()) {
        port.notify();
        const size_t reads = port.reads.size(), writes = port.writes.size();
        session.panel_command();
        check_command(session, port, reads, writes);
    }
    settle(session);
    return 0;
}
