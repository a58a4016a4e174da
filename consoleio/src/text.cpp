#include "qv518io/text.h"

#include "system.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>

namespace Qv518io {

namespace {

// Keeps header plus bytes inside what an object may span.
constexpr std::int64_t kMaxCapacity = PTRDIFF_MAX / 2;

// A large buffer's pages are readied a step at a time, just before they are
// written: one huge page, small enough that what the system zeroes for it is
// still in the cache when the bytes land.
std::int64_t ReadyStep() noexcept
{
    return static_cast<std::int64_t>(detail::system::LargeStep());
}

// A buffer of two steps' capacity or more comes from the system's large
// blocks; a smaller one from malloc. The capacity alone tells which.
bool Large(std::int64_t capacity) noexcept
{
    return capacity >= 2 * ReadyStep();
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
    if (other.rep_ != nullptr)
        ++other.rep_->holders;
    Release();
    rep_ = other.rep_;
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
    if (rep_ != nullptr && --rep_->holders == 0) {
        if (Large(rep_->capacity))
            detail::system::LargeFree(rep_, sizeof(Rep) + static_cast<std::size_t>(rep_->capacity));
        else
            std::free(rep_);
    }
    rep_ = nullptr;
}

void AnsiString::Reserve(std::int64_t capacity)
{
    const bool alone = rep_ != nullptr && rep_->holders == 1;
    if (alone && rep_->capacity >= capacity)
        return;
    if (capacity > kMaxCapacity)
        throw std::bad_alloc();

    // A buffer of its own that fills up doubles, which keeps appends
    // amortised constant; a text that stops sharing gets a buffer of what it
    // asked for, since it need not grow at all. An unshared buffer grows in
    // place where it can: realloc, or for a large one the system moving its
    // pages, copies no bytes.
    std::int64_t grown = capacity;
    if (alone)
        grown = std::max(grown, std::min(rep_->capacity * 2, kMaxCapacity));
    grown = std::max<std::int64_t>(grown, 16);
    std::size_t size = sizeof(Rep) + static_cast<std::size_t>(grown);
    const bool large = Large(grown);
    if (large) {
        size = detail::system::LargeSize(size);
        grown = static_cast<std::int64_t>(size - sizeof(Rep));
    }

    if (alone && large == Large(rep_->capacity)) {
        const std::size_t used = sizeof(Rep) + static_cast<std::size_t>(rep_->length);
        void* const moved =
            large ? detail::system::LargeResize(
                        rep_, sizeof(Rep) + static_cast<std::size_t>(rep_->capacity), size, used)
                  : std::realloc(rep_, size);
        if (moved == nullptr)
            throw std::bad_alloc();
        rep_ = static_cast<Rep*>(moved);
        rep_->capacity = grown;
        return;
    }

    // A fresh buffer keeps what fits of the text: all of it, unless the
    // buffer is for a shorter one.
    const std::int64_t kept = std::min(Length(), capacity);
    auto* fresh =
        static_cast<Rep*>(large ? detail::system::LargeAllocate(size) : std::malloc(size));
    if (fresh == nullptr)
        throw std::bad_alloc();
    if (large)
        detail::system::LargePrepare(fresh, sizeof(Rep) + static_cast<std::size_t>(kept));
    fresh->holders = 1;
    fresh->length = kept;
    fresh->capacity = grown;
    fresh->ready = kept;
    if (kept > 0)
        std::memcpy(reinterpret_cast<char*>(fresh + 1), Bytes(), static_cast<std::size_t>(kept));
    Release();
    rep_ = fresh;
}

std::span<char> AnsiString::FreeRoom(std::int64_t count)
{
    if (count > kMaxCapacity - Length())
        throw std::bad_alloc();
    Reserve(Length() + count);
    ReadyRoom(count);
    // A large text gives only the room just readied (or `count`, if more), so
    // that a caller who fills all it is given comes back for the next step.
    const std::int64_t end =
        Large(rep_->capacity) ? std::max(rep_->ready, rep_->length + count) : rep_->capacity;
    return {Bytes() + rep_->length, static_cast<std::size_t>(end - rep_->length)};
}

void AnsiString::ReadyRoom(std::int64_t count) noexcept
{
    const std::int64_t step = ReadyStep();
    const std::int64_t wanted = rep_->length + std::min(count, step);
    if (!Large(rep_->capacity) || wanted <= rep_->ready)
        return;
    // Steps end on the block's huge-page boundaries, which the header before
    // the bytes shifts.
    constexpr auto header = static_cast<std::int64_t>(sizeof(Rep));
    const std::int64_t upTo =
        std::min(rep_->capacity, (wanted + header + step - 1) / step * step - header);
    detail::system::LargePrepare(Bytes() + rep_->ready,
                                 static_cast<std::size_t>(upTo - rep_->ready));
    rep_->ready = upTo;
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
    // `bytes` may lie inside this very text: holding a second reference keeps
    // that buffer alive while FreeRoom moves the text to a new one.
    const std::less<const char*> before;
    const bool inside = rep_ != nullptr && !before(bytes.data(), Bytes()) &&
                        before(bytes.data(), Bytes() + rep_->length);
    const AnsiString keep = inside ? *this : AnsiString();
    // A long run goes in a step at a time, each step's pages readied just
    // before its bytes land.
    while (!bytes.empty()) {
        const std::size_t count = std::min(bytes.size(), detail::system::LargeStep());
        std::memcpy(FreeRoom(static_cast<std::int64_t>(bytes.size())).data(), bytes.data(), count);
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
