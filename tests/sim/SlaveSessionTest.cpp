/*
 * Tests the simulated Modbus slave in two layers. FrameAssembler turns RTU or ASCII bytes into
 * request frames and back. SlaveSession feeds received bytes through an assembler to a
 * SimulatedDevice and returns timed replies. Each session test builds a fresh device from
 * fixtureDevice, so register writes and framing changes do not carry over between cases. Expected
 * replies are built with FrameAssembler::encode, so the session tests lean on the encoder checked
 * in the first test.
 */
#include "SlaveSession.h"
#include "SimFixture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace simtest;
using sim::FrameAssembler;
using sim::Framing;
using sim::SlaveSession;

namespace {

// The serial number 1234 is what registers 165 and 166 read back as 0x0000 0x04D2 in the tests
// below; the framing argument sets the link the session starts in.
sim::SimulatedDevice fixtureDevice(Framing framing = Framing::Rtu) {
    sim::DeviceIdentity identity;
    identity.modelCode = "FC210";
    identity.firmwareVersion = 30700;
    identity.serialNumber = 1234;
    sim::LinkSettings link;
    link.framing = framing;
    return sim::SimulatedDevice(identity, fixtureDefinitions(), link);
}

// Turns ASCII frame text into raw bytes, character for character, with no terminator added.
Bytes wire(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// Hands the whole buffer to the session at once; each returned Reply carries the bytes to write
// and the delay before writing them.
std::vector<sim::Reply> send(SlaveSession& session, const Bytes& bytes) {
    return session.receive(bytes.data(), bytes.size());
}

} // namespace

TEST(FrameAssembler, EncodesBothFramings) {
    Bytes request = readRequest(1, 3, 0, 1);
    // The RTU frame is the six request bytes followed by their CRC, sent low byte first as Modbus
    // does.
    EXPECT_EQ(FrameAssembler::encode(Framing::Rtu, request), Bytes({1, 3, 0, 0, 0, 1, 0x84, 0x0A}));
    // The LRC is the two's complement of the byte sum: 1+3+0+0+0+1 = 5, and 0x100-5 = 0xFB.
    EXPECT_EQ(FrameAssembler::encode(Framing::Ascii, request), wire(":010300000001FB\r\n"));
    // The third argument spoils the checksum; for ASCII it keeps the frame at 17 characters, the
    // length of the good frame.
    EXPECT_NE(FrameAssembler::encode(Framing::Rtu, request, true),
              FrameAssembler::encode(Framing::Rtu, request));
    EXPECT_EQ(FrameAssembler::encode(Framing::Ascii, request, true).size(), 17u);
}

TEST(FrameAssembler, CollectsRequestsAndDropsThoseFailingTheirCheck) {
    // Each case feeds its chunks in order to a fresh assembler and lists the unframed requests
    // expected out, in the form readRequest and writeRequest build them, plus the count of frames
    // dropped.
    struct Case {
        const char* what;
        Framing framing;
        std::vector<Bytes> chunks;
        std::vector<Bytes> requests;
        int dropped;
    };
    const Bytes read = readRequest(1, 3, 165, 2);
    const Bytes write = writeRequest(1, 16, 302, {7});
    const Bytes rtuRead = FrameAssembler::encode(Framing::Rtu, read);
    const Bytes rtuWrite = FrameAssembler::encode(Framing::Rtu, write);
    Bytes badCrc = rtuRead;
    // Flipping the lowest bit of the last CRC byte keeps the length, so the frame is complete but
    // fails its check.
    badCrc.back() ^= 1;
    Bytes twoFrames = rtuWrite;
    twoFrames.insert(twoFrames.end(), rtuRead.begin(), rtuRead.end());
    // For the ASCII read, 01 03 00 A5 00 02 sums to 0xAB, so the LRC is 0x100-0xAB = 0x55, and 56
    // is one off. The write split after six bytes stops before the byte count that gives a
    // function 16 frame its length. Leading xx noise and a half frame cut off by a second colon
    // are skipped without counting as dropped.
    const Case cases[] = {
        {"rtu read in one piece", Framing::Rtu, {rtuRead}, {read}, 0},
        {"rtu write split inside its byte count",
         Framing::Rtu,
         {Bytes(rtuWrite.begin(), rtuWrite.begin() + 6), Bytes(rtuWrite.begin() + 6, rtuWrite.end())},
         {write},
         0},
        {"two rtu frames back to back", Framing::Rtu, {twoFrames}, {write, read}, 0},
        {"rtu frame with a wrong crc", Framing::Rtu, {badCrc}, {}, 1},
        {"ascii read", Framing::Ascii, {wire(":010300A5000255\r\n")}, {read}, 0},
        {"ascii in lower case after noise", Framing::Ascii, {wire("xx:010300a5000255\r\n")}, {read}, 0},
        {"ascii in three pieces",
         Framing::Ascii,
         {wire(":0103"), wire("00A5000255\r"), wire("\n")},
         {read},
         0},
        {"ascii with a wrong lrc", Framing::Ascii, {wire(":010300A5000256\r\n")}, {}, 1},
        {"ascii with a character that is no hex digit", Framing::Ascii, {wire(":010300A500G255\r\n")}, {}, 1},
        {"ascii frame restarted by a colon", Framing::Ascii, {wire(":0103:010300A5000255\r\n")}, {read}, 0},
    };
    for (const auto& c : cases) {
        FrameAssembler assembler(c.framing);
        std::vector<Bytes> requests;
        for (const auto& chunk : c.chunks)
            for (auto& r : assembler.push(chunk.data(), chunk.size()))
                requests.push_back(r);
        EXPECT_EQ(requests, c.requests) << c.what;
        EXPECT_EQ(assembler.dropped(), c.dropped) << c.what;
        // Every case ends on a full frame or a dropped one, so nothing may stay buffered.
        EXPECT_FALSE(assembler.hasPartial()) << c.what;
    }
}

TEST(FrameAssembler, SilenceEndsOrDropsAnRtuFrame) {
    FrameAssembler assembler(Framing::Rtu);
    // The assembler cannot tell where a function 4 frame ends. The complete frame stays buffered
    // until lineSilent ends it, and it then comes out with its CRC removed.
    Bytes unknown = FrameAssembler::encode(Framing::Rtu, Bytes{1, 4, 0, 0, 0, 1});
    EXPECT_TRUE(assembler.push(unknown.data(), unknown.size()).empty()) << "its length is not known";
    EXPECT_EQ(assembler.lineSilent(), std::vector<Bytes>({Bytes{1, 4, 0, 0, 0, 1}}));

    // This is five of the eight bytes of a read. Silence drops this part instead of returning it,
    // and leaves the buffer empty.
    Bytes part = FrameAssembler::encode(Framing::Rtu, readRequest(1, 3, 165, 2));
    part.resize(5);
    assembler.push(part.data(), part.size());
    EXPECT_TRUE(assembler.hasPartial());
    EXPECT_TRUE(assembler.lineSilent().empty());
    EXPECT_FALSE(assembler.hasPartial());
}

TEST(SlaveSession, AnswersInBothFramings) {
    auto rtuDevice = fixtureDevice(Framing::Rtu);
    SlaveSession rtu(rtuDevice, {});
    // No fault is set, so the reply carries no delay.
    auto replies = send(rtu, FrameAssembler::encode(Framing::Rtu, readRequest(1, 3, 165, 2)));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].wire, FrameAssembler::encode(Framing::Rtu, Bytes{1, 3, 4, 0, 0, 0x04, 0xD2}));
    EXPECT_EQ(replies[0].delayMs, 0);

    auto asciiDevice = fixtureDevice(Framing::Ascii);
    SlaveSession ascii(asciiDevice, {});
    replies = send(ascii, wire(":010300A5000255\r\n"));
    ASSERT_EQ(replies.size(), 1u);
    // The reply LRC is 1+3+4+0+0+4+0xD2 = 0xDE, and 0x100-0xDE = 0x22.
    EXPECT_EQ(replies[0].wire, wire(":0103040000"
                                    "04D2"
                                    "22\r\n"));
    // An ASCII session gives no answer to an RTU-framed request.
    EXPECT_TRUE(send(ascii, FrameAssembler::encode(Framing::Rtu, readRequest(1, 3, 165, 2))).empty());
}

TEST(SlaveSession, SwitchesFramingAfterAnsweringTheWriteThatChangesIt) {
    auto device = fixtureDevice(Framing::Rtu);
    SlaveSession session(device, {});
    // Writing 2 to register 401 switches this device to ASCII. The answer echoes address 0x0191 =
    // 401 and quantity 1, and still goes out in RTU.
    auto replies = send(session, FrameAssembler::encode(Framing::Rtu, writeRequest(1, 16, 401, {2})));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].wire, FrameAssembler::encode(Framing::Rtu, Bytes{1, 16, 0x01, 0x91, 0, 1}));
    // From then on, RTU requests get no answer and ASCII ones do, and the session's silence time
    // becomes the ASCII gap.
    EXPECT_TRUE(send(session, FrameAssembler::encode(Framing::Rtu, readRequest(1, 3, 165, 2))).empty());
    replies = send(session, FrameAssembler::encode(Framing::Ascii, readRequest(1, 3, 165, 2)));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].wire[0], ':');
    EXPECT_EQ(session.silenceMs(), SlaveSession::kAsciiGapMs);
}

TEST(SlaveSession, FaultsChangeTheAnswers) {
    const Bytes serialRead = readRequest(1, 3, 165, 2);
    const Bytes goodAnswer = Bytes{1, 3, 4, 0, 0, 0x04, 0xD2};
    struct Case {
        const char* what;
        sim::Faults faults;
        Bytes request;
        std::optional<Bytes> frame; // none: no answer
        bool badChecksum;
        int delayMs;
    };
    // Each Faults value sets one field. otherRegister copies exception but moves it to register
    // 300, outside the 165..166 read, so it must leave the answer alone.
    sim::Faults silent, checksum, address, exception, otherRegister, delay;
    silent.silent = true;
    checksum.badChecksum = true;
    address.wrongAddress = true;
    exception.exceptionRegister = 165;
    exception.exceptionCode = 6;
    otherRegister = exception;
    otherRegister.exceptionRegister = 300;
    delay.delayMs = 250;
    // With the wrong-address fault, the answer comes from address 2 instead of 1 with the same
    // data. The bad-checksum case expects the good frame with its CRC spoiled.
    const Case cases[] = {
        {"silent", silent, serialRead, std::nullopt, false, 0},
        {"bad checksum", checksum, serialRead, goodAnswer, true, 0},
        {"wrong address", address, serialRead, Bytes{2, 3, 4, 0, 0, 0x04, 0xD2}, false, 0},
        {"exception for the register", exception, serialRead, exceptionAnswer(1, 3, 6), false, 0},
        {"exception for another register", otherRegister, serialRead, goodAnswer, false, 0},
        {"delay", delay, serialRead, goodAnswer, false, 250},
    };
    for (const auto& c : cases) {
        auto device = fixtureDevice();
        SlaveSession session(device, c.faults);
        auto replies = send(session, FrameAssembler::encode(Framing::Rtu, c.request));
        // A silent fault yields no Reply at all rather than an empty one.
        ASSERT_EQ(replies.size(), c.frame ? 1u : 0u) << c.what;
        if (c.frame) {
            EXPECT_EQ(replies[0].wire, FrameAssembler::encode(Framing::Rtu, *c.frame, c.badChecksum))
                << c.what;
            EXPECT_EQ(replies[0].delayMs, c.delayMs) << c.what;
        }
    }
}

TEST(SlaveSession, FaultLimitHitsOnlyTheFirstRequests) {
    auto device = fixtureDevice();
    sim::Faults faults;
    faults.silent = true;
    // limit = 2 applies the fault to the first two requests only.
    faults.limit = 2;
    SlaveSession session(device, faults);
    const Bytes request = FrameAssembler::encode(Framing::Rtu, writeRequest(1, 16, 302, {9}));
    EXPECT_TRUE(send(session, request).empty());
    EXPECT_TRUE(send(session, request).empty());
    // Register 302 still holds the 2 it starts with: a request that gets no answer is not carried
    // out either.
    EXPECT_EQ(device.registers().valueBytes(302), Bytes({2})) << "a silent device carries nothing out";
    // The third request is past the limit, so it is answered and writes 9.
    EXPECT_EQ(send(session, request).size(), 1u);
    EXPECT_EQ(device.registers().valueBytes(302), Bytes({9}));
}

TEST(SlaveSession, FaultsBendTheAnswerOnTheWire) {
    const Bytes serialRead = FrameAssembler::encode(Framing::Rtu, readRequest(1, 3, 165, 2));
    const Bytes good = FrameAssembler::encode(Framing::Rtu, Bytes{1, 3, 4, 0, 0, 0x04, 0xD2});
    const Bytes noise(std::begin(SlaveSession::kNoise), std::end(SlaveSession::kNoise));
    struct Case {
        const char* what;
        sim::Faults faults;
        std::vector<sim::Reply> replies;
    };
    sim::Faults truncated, split, garbage, splitLate;
    truncated.truncated = true;
    split.splitMs = 80;
    garbage.garbage = true;
    splitLate = split;
    splitLate.delayMs = 30;
    // The good reply is 7 bytes plus a 2-byte CRC, 9 in all. Truncation cuts 3 bytes, a third, and
    // the split puts 9/2 = 4 bytes in the first part.
    const auto half = good.begin() + static_cast<long>(good.size() / 2);
    Bytes noisy = noise;
    noisy.insert(noisy.end(), good.begin(), good.end());
    // The second split part waits splitMs more. With delayMs = 30 both parts shift, to 30 and
    // 30+80 = 110. Garbage puts the kNoise bytes in front of the intact frame in the same Reply.
    const Case cases[] = {
        {"truncated by a third", truncated, {{Bytes(good.begin(), good.end() - 3), 0}}},
        {"split in two halves", split, {{Bytes(good.begin(), half), 0}, {Bytes(half, good.end()), 80}}},
        {"split and late", splitLate, {{Bytes(good.begin(), half), 30}, {Bytes(half, good.end()), 110}}},
        {"noise first", garbage, {{noisy, 0}}},
    };
    for (const auto& c : cases) {
        auto device = fixtureDevice();
        SlaveSession session(device, c.faults);
        auto replies = send(session, serialRead);
        ASSERT_EQ(replies.size(), c.replies.size()) << c.what;
        for (size_t i = 0; i < replies.size(); ++i) {
            EXPECT_EQ(replies[i].wire, c.replies[i].wire) << c.what << " part " << i;
            EXPECT_EQ(replies[i].delayMs, c.replies[i].delayMs) << c.what << " part " << i;
        }
    }
}

TEST(SlaveSession, ARateHitsSomeRequestsWithOneFaultEachAndReportsThem) {
    auto device = fixtureDevice();
    sim::Faults faults;
    faults.silent = true;
    faults.badChecksum = true;
    // Two faults are enabled at a 20% rate, so a hit request gets one of them, and report makes
    // each hit readable through takeFaultEvents.
    faults.ratePercent = 20;
    faults.seed = 7;
    faults.report = true;
    SlaveSession session(device, faults);
    const Bytes request = FrameAssembler::encode(Framing::Rtu, readRequest(1, 3, 165, 2));
    const Bytes good = FrameAssembler::encode(Framing::Rtu, Bytes{1, 3, 4, 0, 0, 0x04, 0xD2});
    const Bytes bad = FrameAssembler::encode(Framing::Rtu, Bytes{1, 3, 4, 0, 0, 0x04, 0xD2}, true);
    std::map<std::string, int> seen;
    for (int i = 1; i <= 1000; ++i) {
        auto replies = send(session, request);
        auto events = session.takeFaultEvents();
        ASSERT_LE(events.size(), 1u) << "one fault a request";
        // Events read as "FAULT <request number> <kind>", numbered from 1; the kind is the word
        // after the last space.
        const std::string kind = events.empty() ? "none" : events[0].substr(events[0].rfind(' ') + 1);
        if (!events.empty())
            EXPECT_EQ(events[0], "FAULT " + std::to_string(i) + " " + kind);
        ++seen[kind];
        if (kind == "silent")
            EXPECT_TRUE(replies.empty());
        else
            ASSERT_EQ(replies.size(), 1u);
        if (kind != "silent")
            EXPECT_EQ(replies[0].wire, kind == "bad-checksum" ? bad : good) << i;
    }
    // About 200 of the 1000 requests should be faulted, with 60 allowed either way on the
    // unfaulted count. The map size of 3 shows that no other fault kind turns up.
    EXPECT_NEAR(seen["none"], 800, 60);
    EXPECT_GT(seen["silent"], 50);
    EXPECT_GT(seen["bad-checksum"], 50);
    EXPECT_EQ(seen.size(), 3u);
}
