// A font description of the bitmap family: a name, a size, style bits and
// an opaque handle, with one free integer attribute. Nothing in the game
// makes one yet; it is the shape font conversions hand around.
//
// Engine records: they live in memory-manager blocks, and `new` answers
// null when none can be had. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

// Style bits.
constexpr int32_t kFontStyleBold = 1;
constexpr int32_t kFontStyleItalic = 2;

class IZQFont {
public:
    virtual ~IZQFont() = default;
    virtual int32_t GetAttribute() const = 0;
    virtual void SetAttribute(int32_t value) = 0;
    virtual const char* GetName() const = 0;
    virtual void SetName(const char* name) = 0;
    virtual int32_t GetSize() const = 0;
    virtual void SetSize(int32_t size) = 0;
    virtual int32_t GetStyle() const = 0;
    virtual void SetStyle(int32_t style) = 0;
    virtual void Assign(const IZQFont* other) = 0;
    virtual void* GetHandle() const = 0;
};

class TFont : public IZQFont {
public:
    // All zero, no name, no handle.
    TFont() = default;
    ~TFont() override;
    TFont(const TFont&) = delete;
    TFont& operator=(const TFont&) = delete;

    static void* operator new(size_t bytes) noexcept;
    static void operator delete(void* block) noexcept;

    int32_t GetAttribute() const override { return m_attribute; }
    void SetAttribute(int32_t value) override { m_attribute = value; }
    // The font's own copy; null when none was given.
    const char* GetName() const override { return m_name; }
    // Stores a fresh copy (null for none) and frees the old one.
    void SetName(const char* name) override;
    int32_t GetSize() const override { return m_size; }
    void SetSize(int32_t size) override { m_size = size; }
    int32_t GetStyle() const override { return m_style; }
    void SetStyle(int32_t style) override { m_style = style; }
    // Attribute, a copy of the name, size, style and handle, read through
    // the other's getters; a null or same font changes nothing.
    void Assign(const IZQFont* other) override;
    void* GetHandle() const override { return m_handle; }
    void SetHandle(void* handle) { m_handle = handle; }

private:
    int32_t m_attribute = 0;
    char* m_name = nullptr;
    int32_t m_size = 0;
    int32_t m_style = 0;
    void* m_handle = nullptr;
};
