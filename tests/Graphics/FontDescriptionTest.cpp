// The font description: starts empty, keeps its own copy of the name, and
// takes everything from another font when assigned.
#include <cstring>

#include <gtest/gtest.h>

#include "Platform/FontDescription.h"

namespace {

TEST(FontDescription, KeepsItsOwnNameAndAssignsEveryField)
{
    TFont font;
    EXPECT_EQ(font.GetName(), nullptr);
    EXPECT_EQ(font.GetSize(), 0);
    EXPECT_EQ(font.GetStyle(), 0);
    EXPECT_EQ(font.GetAttribute(), 0);
    EXPECT_EQ(font.GetHandle(), nullptr);

    char name[] = "Serif";
    font.SetName(name);
    // Changing the caller's buffer after SetName shows whether the font kept only a pointer: it
    // would now read "Xerif".
    name[0] = 'X';
    EXPECT_STREQ(font.GetName(), "Serif") << "the name is a copy";
    font.SetName("Mono");
    EXPECT_STREQ(font.GetName(), "Mono");
    font.SetSize(12);
    font.SetStyle(kFontStyleBold | kFontStyleItalic);
    font.SetAttribute(7);
    int marker = 0;
    font.SetHandle(&marker);

    TFont* copy = new TFont();
    ASSERT_NE(copy, nullptr);
    copy->SetName("Old");
    copy->Assign(&font);
    EXPECT_STREQ(copy->GetName(), "Mono");
    // Equal text at a different address: the assigned font must hold a buffer of its own, not the
    // source's pointer.
    EXPECT_NE(copy->GetName(), font.GetName());
    EXPECT_EQ(copy->GetSize(), 12);
    // The two style flags are combined with a bitwise or, and together they make 3.
    EXPECT_EQ(copy->GetStyle(), 3);
    EXPECT_EQ(copy->GetAttribute(), 7);
    EXPECT_EQ(copy->GetHandle(), &marker);
    // Assigning a font to itself or from null must leave the name as it was, still "Mono".
    copy->Assign(copy);
    copy->Assign(nullptr);
    EXPECT_STREQ(copy->GetName(), "Mono");
    copy->SetName(nullptr);
    EXPECT_EQ(copy->GetName(), nullptr);
    delete copy;
}

}  // namespace
