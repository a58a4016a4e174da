#include "qv518io/text.h"

#include "memory.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>

namespace Qv518io {

namespace {

// Keeps header plus bytes inside what an object may span.
constexpr std::int64_t kMaxCapacity = PTRDIFF_MAX / 2;

namespace memory = detail::memory;

// The block that holds a text's buffer: its header, then its capacity.
template <typename Rep> memory::Block BlockOf(Rep* rep)
{
    return {rep, sizeof(Rep) + static_cast<std::size_t>(rep->capacity)};
}

} // namespace

AnsiString::AnsiString(const char* text) : AnsiString(std::string_view(text)) {}

AnsiString::AnsiString(std::string_view bytes)
{
    Append(bytes);
}

AnsiString::AnsiString(const AnsiString& other) noexcept : rep_(other.rep_)
{
    if (rep_ != nullptr)
        ++rep_->holders;
}

AnsiString::AnsiString(AnsiString&& other) noexcept : rep_(other.rep_)
{
    other.rep_ = nullptr;
}

AnsiString& AnsiString::operator=(const AnsiString& other) noexcept
{
    // The other's buffer is counted first, so that assigning a text to itself, or to a holder of
    // the same buffer, never frees it.
    Rep* const held = other.rep_;
    if (held != nullptr)
        ++held->holders;
    Release();
    rep_ = held;
    return *this;
}

AnsiString& AnsiString::operator=(AnsiString&& other) noexcept
{
    if (this != &other) {
        Release();
        rep_ = other.rep_;
        other.rep_ = nullptr;
    }
    return *this;
}

AnsiString::~AnsiString()
{
    Release();
}

void AnsiString::Release() noexcept
{
    if (rep_ != nullptr && --rep_->holders == 0)
        memory::Free(BlockOf(rep_));
    rep_ = nullptr;
}

void AnsiString::Reserve(std::int64_t capacity)
{
    const bool alone = rep_ != nullptr && rep_->holders == 1;
    if (alone && rep_->capacity >= capacity)
        return;
    if (capacity > kMaxCapacity)
        throw std::bad_alloc();

    // A buffer of its own that fills up doubles, which keeps appends amortised constant; a text
    // that stops sharing gets a buffer of what it asked for, since it need not grow at all. An
    // unshared buffer grows where it lies if the allocator can do it.
    std::int64_t grown = capacity;
    if (alone)
        grown = std::max(grown, std::min(rep_->capacity * 2, kMaxCapacity));
    grown = std::max<std::int64_t>(grown, 16);
    const std::size_t size = sizeof(Rep) + static_cast<std::size_t>(grown);

    if (alone) {
        memory::Block block = BlockOf(rep_);
        if (!memory::Grow(block, size, sizeof(Rep) + static_cast<std::size_t>(rep_->length)))
            throw std::bad_alloc();
        rep_ = static_cast<Rep*>(block.start);
        rep_->capacity = static_cast<std::int64_t>(block.size - sizeof(Rep));
        return;
    }

    // A fresh buffer keeps what fits of the text: all of it, unless the buffer is for a shorter
    // one.
    const std::int64_t kept = std::min(Length(), capacity);
    const memory::Block block =
        memory::Allocate(size, sizeof(Rep) + static_cast<std::size_t>(kept));
    if (block.start == nullptr)
        throw std::bad_alloc();
    auto* const fresh = static_cast<Rep*>(block.start);
    fresh->holders = 1;
    fresh->length = kept;
    fresh->capacity = static_cast<std::int64_t>(block.size - sizeof(Rep));
    if (kept > 0)
        std::memcpy(reinterpret_cast<char*>(fresh + 1), Bytes(), static_cast<std::size_t>(kept));
    Release();
    rep_ = fresh;
}

std::span<char> AnsiString::ReadyRoom(std::int64_t count)
{
    if (count > kMaxCapacity - Length())
        throw std::bad_alloc();
    Reserve(Length() + count);
    char* const from = Bytes() + rep_->length;
    char* const ready = memory::Ready(BlockOf(rep_), from, static_cast<std::size_t>(count));
    return {from, static_cast<std::size_t>(ready - from)};
}

std::span<char> AnsiString::FreeRoom(std::int64_t count)
{
    // The room past the ready part is written all the same, in order: a caller that fills all it is
    // given comes back for more, and the allocator readies the next part then.
    const std::span<char> ready = ReadyRoom(count);
    return {ready.data(), std::max(ready.size(), static_cast<std::size_t>(count))};
}

void AnsiString::Append(Byte byte)
{
    if (rep_ == nullptr || rep_->holders != 1 || rep_->length == rep_->capacity)
        Reserve(Length() + 1);
    Bytes()[rep_->length++] = static_cast<char>(byte);
}

void AnsiString::Append(std::string_view bytes)
{
    if (bytes.empty())
        return;
    // `bytes` may lie inside this very text: holding a second reference keeps that buffer alive
    // while ReadyRoom moves the text to a new one.
    const std::less<const char*> before;
    const bool inside = rep_ != nullptr && !before(bytes.data(), Bytes()) &&
                        before(bytes.data(), Bytes() + rep_->length);
    const AnsiString keep = inside ? *this : AnsiString();
    // A long run goes in a ready part at a time, each part readied just before its bytes land.
    while (!bytes.empty()) {
        const std::span<char> room = ReadyRoom(static_cast<std::int64_t>(bytes.size()));
        const std::size_t count = std::min(bytes.size(), room.size());
        std::memcpy(room.data(), bytes.data(), count);
        Extend(static_cast<std::int64_t>(count));
        bytes.remove_prefix(count);
    }
}

void AnsiString::SetLength(std::int64_t length)
{
    length = std::max<std::int64_t>(length, 0);
    if (length == Length())
        return;
    if (length == 0) {
        Release();
        return;
    }
    Reserve(length);
    if (length > rep_->length)
        std::memset(Bytes() + rep_->length, 0, static_cast<std::size_t>(length - rep_->length));
    rep_->length = length;
}

} // namespace Qv518io
