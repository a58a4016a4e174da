// The text type of the console programs: a byte string with a length. Part of the library's public
// interface (Qv518io.h includes it).
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace Qv518io {

// One 8-bit byte; bytes compare by their numeric value, 128 and up included.
using Byte = unsigned char;

// A sequence of bytes with a length, possibly empty. Positions run from 1 to Length(). Copies share
// their bytes: passing a text by value never copies them, whatever its size, and a holder that
// changes a text whose bytes other holders share first takes a copy of its own. Appending one byte
// takes amortised constant time. What allocates throws std::bad_alloc when memory runs out, leaving
// the text unchanged. A text and its copies belong to one thread.
class AnsiString {
  public:
    // The empty text; allocates nothing.
    AnsiString() noexcept = default;
    // The bytes of a zero-terminated string, without the terminator.
    AnsiString(const char* text);
    // Exactly the given bytes, zero bytes included.
    explicit AnsiString(std::string_view bytes);

    AnsiString(const AnsiString& other) noexcept;
    AnsiString(AnsiString&& other) noexcept;
    AnsiString& operator=(const AnsiString& other) noexcept;
    AnsiString& operator=(AnsiString&& other) noexcept;
    ~AnsiString();

    // The number of bytes; constant time.
    std::int64_t Length() const noexcept { return rep_ == nullptr ? 0 : rep_->length; }

    // The byte at `position`, counted from 1; `position` must lie in 1..Length().
    Byte operator[](std::int64_t position) const noexcept
    {
        assert(position >= 1 && position <= Length());
        return static_cast<Byte>(Bytes()[position - 1]);
    }

    // All bytes, for reading; valid until this text is next changed.
    std::string_view View() const noexcept
    {
        return rep_ == nullptr ? std::string_view()
                               : std::string_view(Bytes(), static_cast<std::size_t>(rep_->length));
    }

    // Appends one byte at the end; amortised constant time. Throws std::bad_alloc when memory runs
    // out, leaving the text unchanged.
    void Append(Byte byte);
    // Appends a run of bytes at the end.
    void Append(std::string_view bytes);
    // Makes room for at least `count` more bytes at the end, which this text then holds alone, and
    // gives the room ready to be filled: at least `count` bytes, perhaps more. A caller that fills
    // all of it and needs more asks again. Throws std::bad_alloc as Append does.
    std::span<char> FreeRoom(std::int64_t count);
    // Counts the first `count` bytes of the room that FreeRoom gave as part of the text, which no
    // change has touched since.
    void Extend(std::int64_t count) noexcept
    {
        assert(rep_ != nullptr && count >= 0 && count <= rep_->capacity - rep_->length);
        rep_->length += count;
    }
    // Cuts the text to its first `length` bytes, or pads it with zero bytes up to `length`. A
    // negative `length` counts as 0.
    void SetLength(std::int64_t length);

    friend bool operator==(const AnsiString& a, const AnsiString& b) noexcept
    {
        return a.View() == b.View();
    }

  private:
    // The shared buffer: this header, then `capacity` bytes, of which the first `length` are the
    // text.
    struct Rep {
        std::size_t holders;
        std::int64_t length;
        std::int64_t capacity;
    };

    char* Bytes() const noexcept { return reinterpret_cast<char*>(rep_ + 1); }
    // Makes this text the only holder of a buffer that has room for at least `capacity` bytes,
    // keeping as much of the text as fits.
    void Reserve(std::int64_t capacity);
    // Makes room for at least `count` more bytes at the end, as FreeRoom does, and gives the part
    // of it that is ready to be written: at least one byte when `count` is not 0.
    std::span<char> ReadyRoom(std::int64_t count);
    void Release() noexcept;

    Rep* rep_ = nullptr;
};

} // namespace Qv518io
