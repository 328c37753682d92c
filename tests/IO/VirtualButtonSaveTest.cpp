// The virtual buttons' block of a saved game: written after the rooms (read
// back here with the save format's Python reader), loaded back with the
// rest of the save, and a block whose count cannot be right fails the
// whole load with nothing of the running game changed.
#include <cstring>
#include <string>

#include "IO/IO_Main.h"
#include "IO/IO_VirtualKeys.h"
#include "Run/SaveLoadTestSupport.h"

namespace {

// Checks the virtual button table's round trip through a whole saved game. Each test fills slots,
// saves to a byte string, and reads it with the Python reader or loads it back, possibly after
// patching it. The table is global, so the fixture makes it before the game is built and resets it
// before the base class tears down.
class VirtualButtonSave : public SaveLoadGame {
protected:
    void SetUp() override
    {
        SaveLoadGame::SetUp();
        IO_Init();
        BuildGame();
    }
    void TearDown() override
    {
        IO_Reset();
        SaveLoadGame::TearDown();
    }

    // The seed gives the fields differing values, so swapped fields would show: seed 2 gives x=2,
    // y=-2, right=12, bottom=18, h=22, u=6, key=67. An odd seed also sets the shown bit. n must be
    // 0 to 127, since the pointer is not checked.
    static void Fill(int32_t n, int32_t seed)
    {
        // The whole struct is replaced, so the slot's own id is read from it and put back.
        IO_VirtualButton* b = IO_GetVirtualButton(n);
        *b = IO_VirtualButton{uint16_t(kIOVirtualButtonInUse | (seed & 1 ? kIOVirtualButtonShown : 0)),
                              b->id, seed, -seed, seed + 10, 20 - seed, 10, 20 + seed, seed * 3, -7, 'A' + seed, 0};
    }

    // Lists just the slots with a flag set, so a table of free slots gives an empty text.
    static std::string Buttons()
    {
        std::string text;
        for (int32_t n = 0; n < kIOVirtualButtons; ++n) {
            const IO_VirtualButton& b = *IO_GetVirtualButton(n);
            if (b.flags == 0) continue;
            text += Format("%d: %d %d %d %d %d %d %d %d %d %d %d %d\n", n, b.flags, b.id, b.x, b.y, b.right,
                           b.bottom, b.w, b.h, b.u, b.v, b.key, b.button);
        }
        return text;
    }

    static std::string Save()
    {
        IBuffer buffer(1024, BUFFER_GROW, 1);
        EXPECT_TRUE(Run_WriteSaveTo(&buffer));
        return std::string(reinterpret_cast<const char*>(buffer.data), size_t(buffer.position));
    }

    bool Load(const std::string& bytes)
    {
        const int32_t slot = Buffer_CreateOfType(int32_t(bytes.size()), BUFFER_FIXED, 1);
        std::memcpy(Buffer_GetByIndex(slot)->data, bytes.data(), bytes.size());
        // Applying runs only if queueing succeeded; the buffer is freed after both, whichever
        // fails.
        const bool loaded = Run_QueueLoadFromBuffer(slot) && Run_ApplyQueuedLoad();
        Buffer_Free(slot);
        return loaded;
    }

    static std::string Reader(const std::string& bytes)
    {
        std::string out;
        EXPECT_TRUE(Oracle_RunPython(ReadWholeFile(TEST_SOURCE_DIR "/Run/savegame_reader.py"), bytes, &out)) << out;
        return out;
    }

    static int32_t KeysOffset(const std::string& readerText)
    {
        const size_t at = readerText.find("offset keys ");
        EXPECT_NE(at, std::string::npos);
        // 12 is the length of "offset keys ", so parsing starts at the number.
        return at == std::string::npos ? 0 : atoi(readerText.c_str() + at + 12);
    }

    static void PutS32(std::string& bytes, int32_t at, int32_t value)
    {
        // Lowest byte first: 128 is stored as 80 00 00 00.
        for (int i = 0; i < 4; ++i) bytes[size_t(at + i)] = char(uint32_t(value) >> (8 * i));
    }
};

TEST_F(VirtualButtonSave, TheBlockHoldsEverySlotAndLoadsBack)
{
    Fill(0, 1);
    Fill(40, 2);
    Fill(127, 3);
    const std::string saved = Buttons();
    const std::string bytes = Save();
    const std::string read = Reader(bytes);
    EXPECT_NE(read.find("keys 851 128\n"), std::string::npos) << read;
    EXPECT_NE(read.find("key 40 flags=1 id=40 x=2 y=-2 right=12 bottom=18 w=10 h=22 u=6 v=-7 key=67 button=0\n"),
              std::string::npos)
        << read;
    EXPECT_NE(read.find("key 127 flags=3 id=127 "), std::string::npos);
    // Free slots are written too, with their ids.
    EXPECT_NE(read.find("key 5 flags=0 id=5 x=0 "), std::string::npos);
    EXPECT_NE(read.find(Format("end %zu %zu", bytes.size(), bytes.size())), std::string::npos) << read;

    IO_DeleteAllVirtualButtons();
    // Slot 3 is not in use in the save, so the load must clear it as well as restore 0, 40 and
    // 127.
    Fill(3, 4);
    ASSERT_TRUE(Load(bytes)) << m_guard.Errors();
    EXPECT_EQ(Buttons(), saved);
}

// A save with no table (count 0) still loads: the buttons go.
TEST_F(VirtualButtonSave, ABlockOfNoSlotsLoadsAndFreesEverySlot)
{
    std::string bytes = Save();
    // Keeps the block's first 8 bytes; its count is the second four, patched to 0 below.
    bytes.resize(size_t(KeysOffset(Reader(bytes))) + 8);
    PutS32(bytes, int32_t(bytes.size()) - 4, 0);
    Fill(9, 1);
    ASSERT_TRUE(Load(bytes)) << m_guard.Errors();
    EXPECT_EQ(Buttons(), "");
    EXPECT_NE(IO_GetVirtualButton(127), nullptr);
}

TEST_F(VirtualButtonSave, ACountThatCannotBeRightFailsTheWholeLoad)
{
    Fill(2, 5);
    const std::string good = Save();
    const int32_t keys = KeysOffset(Reader(good));
    // Slot 7 is filled after saving, so a load that touched the table would show.
    Fill(7, 6);
    Run_Score = 99;
    const std::string buttonsBefore = Buttons();
    const std::string before = StateDump();
    struct SCase {
        const char* name;
        int32_t count;
        int32_t cut;  // bytes cut from the end
    };
    const SCase cases[] = {
        {"129 slots", 129, 0},
        {"negative count", -1, 0},
        {"count past the bytes left", 128, 1},
        {"huge count", 0x7FFFFFFF, 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = good;
        PutS32(bytes, keys + 4, c.count);
        bytes.resize(bytes.size() - size_t(c.cut));
        // 129 slots with the bytes to hold them.
        if (c.count == 129) bytes += std::string(kVirtualKeysSlotBytes, '\0');
        EXPECT_FALSE(Load(bytes));
        EXPECT_EQ(Buttons(), buttonsBefore);
        EXPECT_EQ(StateDump(), before);
    }
}

}  // namespace
