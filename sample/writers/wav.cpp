/*
 * Builds a RIFF/WAVE file in memory from the inside out. A chunk's length stands ahead of its
 * body, so each body is finished in a buffer of its own, then wrapped and appended to its parent.
 * The outermost wrap gives the whole file.
 */
#include "writers/wav.h"

namespace {

// The size field leaves out the filler byte: a 3-byte body takes 8 + 3 + 1 bytes but is recorded
// as 3.
void Chunk(ByteWriter& out, const char* id, const Bytes& body) {
    out.text(id, 4);
    out.u32(static_cast<std::uint32_t>(body.size()));
    out.append(body);
    out.pad_to(2);
}

}  // namespace

Bytes WavBytes(const WavSound& sound) {
    const int width = sound.bits / 8;
    ByteWriter fmt;
    fmt.u16(static_cast<std::uint16_t>(sound.format));
    fmt.u16(static_cast<std::uint16_t>(sound.channels));
    fmt.u32(static_cast<std::uint32_t>(sound.rate));
    fmt.u32(static_cast<std::uint32_t>(sound.rate * width * sound.channels));  // bytes per second
    fmt.u16(static_cast<std::uint16_t>(width * sound.channels));               // bytes per sample frame
    fmt.u16(static_cast<std::uint16_t>(sound.bits));

    ByteWriter data;
    for (std::int16_t v : sound.samples) {
        // The shift keeps the high byte and 128 makes it unsigned: -32768 gives 0, 0 gives 128,
        // 32767 gives 255.
        if (width == 1)
            data.u8(static_cast<std::uint8_t>((v >> 8) + 128));
        else
            data.i16(v);
    }

    ByteWriter riff;
    riff.text("WAVE", 4);
    Chunk(riff, "fmt ", fmt.bytes());
    Chunk(riff, "data", data.bytes());
    // Sample 0 is a real loop start, so only a negative value leaves the cue out. The length is
    // handled inside because its label refers to that cue.
    if (sound.loop_start >= 0) {
        ByteWriter cue;
        cue.u32(1);                                             // one cue point
        cue.u32(1);                                             // its identifier
        cue.u32(static_cast<std::uint32_t>(sound.loop_start));  // position
        cue.text("data", 4);
        cue.u32(0);                                             // chunk start
        cue.u32(0);                                             // block start
        cue.u32(static_cast<std::uint32_t>(sound.loop_start));  // sample offset
        Chunk(riff, "cue ", cue.bytes());
        if (sound.loop_length >= 0) {
            ByteWriter label;
            label.text("adtl", 4);
            ByteWriter text;
            text.u32(1);  // the cue point it belongs to
            text.u32(static_cast<std::uint32_t>(sound.loop_length));
            text.text("mark", 4);
            text.u16(0);  // country, language, dialect, code page
            text.u16(0);
            text.u16(0);
            text.u16(0);
            Chunk(label, "ltxt", text.bytes());
            Chunk(riff, "LIST", label.bytes());
        }
    }
    ByteWriter out;
    Chunk(out, "RIFF", riff.bytes());
    return out.bytes();
}
