/*
 * Encodes and decodes numbered fields with no schema. Each field writer puts a tag, number << 3 |
 * wire type, before its payload and returns the writer, so calls chain. Parsing walks the input
 * once, with read_varint advancing a shared position, and fills a flat list that the getters
 * search. Single-value getters take the last occurrence through last(), while ms, ss and us gather
 * all matching ones in wire order.
 */
#include "net/pb.h"

#include <algorithm>
#include <cstring>

namespace vl::pb {

// Writes *pos and *value only on success, so a failed read leaves the caller's position where it
// was. The bytes 0xAC 0x02 give 0x2C | 2 << 7 = 300.
bool read_varint(const uint8_t* data, size_t size, size_t* pos, uint64_t* value) {
    uint64_t v = 0;
    size_t p = *pos;
    for (int i = 0; i < 10; ++i) {
        if (p >= size) return false;
        const uint8_t byte = data[p++];
        // Nine groups of 7 bits fill bits 0 to 62, which leaves the tenth byte room for bit 63
        // alone.
        if (i == 9) {
            if (byte & 0x80) return false;
            v |= uint64_t(byte & 1) << 63;
        } else {
            v |= uint64_t(byte & 0x7F) << (7 * i);
        }
        if (!(byte & 0x80)) {
            *pos = p;
            *value = v;
            return true;
        }
    }
    return false;  // not reached: the 10th byte either ends the varint or fails above
}

Writer& Writer::varint(uint64_t value) {
    char buffer[10];
    size_t n = 0;
    // Low groups go first, with the top bit set while more follow: 300 becomes 0xAC 0x02. Zero
    // skips the loop and still takes one byte.
    while (value >= 0x80) {
        buffer[n++] = char(uint8_t(value) | 0x80);
        value >>= 7;
    }
    buffer[n++] = char(value);
    bytes.append(buffer, n);
    return *this;
}

Writer& Writer::u(int32_t number, uint64_t value) {
    // Wire type 0 adds nothing to the tag. The cast through uint32_t keeps a negative number from
    // spreading its sign over the upper 32 bits.
    varint(uint64_t(uint32_t(number)) << 3);
    return varint(value);
}

Writer& Writer::si(int32_t number, int64_t value) {
    varint(uint64_t(uint32_t(number)) << 3);
    // Zigzag keeps small negatives short: -1 becomes 1, 1 becomes 2, -2 becomes 3. The left shift
    // is done unsigned so that large values cannot overflow a signed type.
    return varint((uint64_t(value) << 1) ^ uint64_t(value >> 63));
}

Writer& Writer::s(int32_t number, const std::string& value) { return s(number, value.data(), value.size()); }

Writer& Writer::s(int32_t number, const void* data, size_t size) {
    varint(uint64_t(uint32_t(number)) << 3 | 2);
    varint(size);
    bytes.append(static_cast<const char*>(data), size);
    return *this;
}

Writer& Writer::f(int32_t number, float value) {
    varint(uint64_t(uint32_t(number)) << 3 | 5);
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    // Low byte first, whatever the machine's own byte order.
    const char le[4] = {char(bits), char(bits >> 8), char(bits >> 16), char(bits >> 24)};
    bytes.append(le, 4);
    return *this;
}

bool Message::parse(const void* data_in, size_t size) {
    fields.clear();
    fields.reserve(std::min<size_t>(size / 3, 256));  // a guess that spares most regrowth
    const uint8_t* data = static_cast<const uint8_t*>(data_in);
    size_t pos = 0;
    while (pos < size) {
        uint64_t tag;
        if (!read_varint(data, size, &pos, &tag)) return false;
        Field field;
        field.number = int32_t(uint32_t(tag >> 3));
        field.wire = int32_t(tag & 7);
        // Zero is no valid field number, and one with bit 31 set has turned negative in the cast.
        if (field.number <= 0) return false;
        switch (field.wire) {
        case 0:
            if (!read_varint(data, size, &pos, &field.value)) return false;
            break;
        case 1:
            // pos never passes size, so this subtraction cannot wrap.
            if (size - pos < 8) return false;
            pos += 8;
            continue;  // 64-bit fixed fields are skipped, not kept
        case 2: {
            uint64_t length;
            if (!read_varint(data, size, &pos, &length)) return false;
            // Compared in 64 bits before the narrowing below, so a huge length can neither wrap
            // nor shrink into range.
            if (length > size - pos) return false;
            field.bytes.assign(reinterpret_cast<const char*>(data + pos), size_t(length));
            pos += size_t(length);
            break;
        }
        case 5:
            if (size - pos < 4) return false;
            field.value = uint64_t(data[pos]) | uint64_t(data[pos + 1]) << 8 | uint64_t(data[pos + 2]) << 16 |
                          uint64_t(data[pos + 3]) << 24;
            pos += 4;
            break;
        default:
            return false;  // groups and reserved wire types
        }
        // Tested before the push, so exactly kFieldLimit fields still pass; skipped 64-bit fields
        // do not count.
        if (fields.size() >= kFieldLimit) return false;
        fields.push_back(std::move(field));
    }
    return true;
}

// Searches from the back so that a later duplicate wins; a negative wire matches any type. The
// pointer goes into fields and dies with the next parse.
const Field* Message::last(int32_t number, int32_t wire) const {
    for (size_t i = fields.size(); i-- > 0;)
        if (fields[i].number == number && (wire < 0 || fields[i].wire == wire)) return &fields[i];
    return nullptr;
}

bool Message::has(int32_t number) const { return last(number, -1) != nullptr; }

uint64_t Message::u(int32_t number, uint64_t fallback) const {
    const Field* field = last(number, 0);
    return field ? field->value : fallback;
}

int64_t Message::si(int32_t number, int64_t fallback) const {
    if (!has(number)) return fallback;
    const uint64_t v = u(number, 0);
    // Undoes the zigzag: for odd v the right side is all ones, so 3 gives 1 ^ ~0 = -2.
    return int64_t((v >> 1) ^ (0 - (v & 1)));
}

float Message::f(int32_t number, float fallback) const {
    const Field* field = last(number, 5);
    if (!field) return fallback;
    const uint32_t bits = uint32_t(field->value);
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

std::string Message::s(int32_t number, const std::string& fallback) const {
    const Field* field = last(number, 2);
    return field ? field->bytes : fallback;
}

// An absent field gives an empty message, and a damaged one keeps what was read before the fault.
Message Message::m(int32_t number) const {
    Message message;
    if (const Field* field = last(number, 2)) message.parse(field->bytes);
    return message;
}

// Each occurrence adds an entry even when its parse fails, so indexes match those of ss.
std::vector<Message> Message::ms(int32_t number) const {
    std::vector<Message> out;
    for (const Field& field : fields)
        if (field.number == number && field.wire == 2) out.emplace_back().parse(field.bytes);
    return out;
}

std::vector<std::string> Message::ss(int32_t number) const {
    std::vector<std::string> out;
    for (const Field& field : fields)
        if (field.number == number && field.wire == 2) out.push_back(field.bytes);
    return out;
}

std::vector<uint64_t> Message::us(int32_t number) const {
    std::vector<uint64_t> out;
    for (const Field& field : fields) {
        if (field.number != number) continue;
        if (field.wire == 0) {
            out.push_back(field.value);
        } else if (field.wire == 2) {
            // A packed payload is varints back to back without tags: 04 AC 02 gives 4 and 300. A
            // malformed one ends the payload but keeps the values before it.
            const uint8_t* data = reinterpret_cast<const uint8_t*>(field.bytes.data());
            size_t pos = 0;
            uint64_t value;
            while (pos < field.bytes.size() && out.size() < kFieldLimit &&
                   read_varint(data, field.bytes.size(), &pos, &value))
                out.push_back(value);
        }
    }
    return out;
}

}  // namespace vl::pb
