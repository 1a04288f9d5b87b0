// The protobuf wire format without schemas: a writer that appends fields by number in call order, and a
// message that parses bytes into a flat list of fields searched by number. Every server body, LAN status
// and versus message goes through these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vl::pb {

// Most fields one message may hold. Each kept field costs far more memory than its bytes on the wire, so a
// hostile answer of tiny fields must be refused before it can take gigabytes; real messages stay far below.
constexpr size_t kFieldLimit = size_t(1) << 18;

class Writer {
public:
    std::string bytes;  // the encoded message; passed unchanged as a body or as a nested message

    Writer& varint(uint64_t value);
    Writer& u(int32_t number, uint64_t value);
    Writer& si(int32_t number, int64_t value);
    Writer& s(int32_t number, const std::string& value);
    Writer& s(int32_t number, const void* data, size_t size);
    Writer& f(int32_t number, float value);
};

struct Field {
    int32_t number = 0;
    int32_t wire = 0;     // 0, 2 or 5
    uint64_t value = 0;   // varint, or the 32 bits of a wire-type-5 field
    std::string bytes;    // payload of a wire-type-2 field
};

class Message {
public:
    std::vector<Field> fields;  // wire order, duplicates kept

    // Replaces the fields; false on malformed input or beyond kFieldLimit fields (the fields read before
    // the fault stay).
    bool parse(const std::string& bytes) { return parse(bytes.data(), bytes.size()); }
    bool parse(const void* data, size_t size);

    bool has(int32_t number) const;
    uint64_t u(int32_t number, uint64_t fallback) const;
    int64_t si(int32_t number, int64_t fallback) const;
    float f(int32_t number, float fallback) const;
    std::string s(int32_t number, const std::string& fallback = {}) const;
    Message m(int32_t number) const;
    std::vector<Message> ms(int32_t number) const;
    std::vector<std::string> ss(int32_t number) const;
    // Plain and packed occurrences alike; packed values past kFieldLimit in all are left out.
    std::vector<uint64_t> us(int32_t number) const;

private:
    const Field* last(int32_t number, int32_t wire) const;
};

// Reads a varint of at most 10 bytes at data[*pos] (end = size); false when it runs past the end or its
// 10th byte continues. Of a 10th byte only bit 0 counts.
bool read_varint(const uint8_t* data, size_t size, size_t* pos, uint64_t* value);

}  // namespace vl::pb
