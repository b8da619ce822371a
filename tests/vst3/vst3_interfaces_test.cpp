// Our VST 3 declarations against the published interface: every interface
// ID in both byte orders, the class ID convention for VST 2 plug-ins, and the
// UTF-16 texts of the interface's fields. (Struct sizes and offsets are
// checked where they are declared, for every target we build.)
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "formats/plugin_facts.h"
#include "vst3/plugin_identity.h"
#include "vst3/vst3_interfaces.h"
#include "vst3/vst3_strings.h"

namespace {

using namespace vst3;

std::string hex(const Uid& uid) {
    std::string text;
    char digits[3];
    for (const char byte : uid.bytes) {
        std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned char>(byte));
        text += digits;
    }
    return text;
}

// Each ID as the interface publishes it (its four words), and the bytes a
// Windows (COM) and any other host compare with.
TEST(Vst3Declarations, InterfaceIdsInBothByteOrders) {
    const struct {
        const char* name;
        Uid id;
        const char* published;
    } ids[] = {
        {"FUnknown", FUnknown::iid, "0000000000000000C000000000000046"},
        {"IPluginBase", IPluginBase::iid, "22888DDB156E45AE8358B34808190625"},
        {"IPluginFactory", IPluginFactory::iid, "7A4D811C52114A1FAED9D2EE0B43BF9F"},
        {"IPluginFactory2", IPluginFactory2::iid, "0007B650F24B4C0BA464EDB9F00B2ABB"},
        {"IPluginFactory3", IPluginFactory3::iid, "4555A2ABC1234E579B12291036878931"},
        {"IBStream", IBStream::iid, "C3BF6EA2309947529B6BF9901EE33E9B"},
        {"IComponent", IComponent::iid, "E831FF31F2D54301928EBBEE25697802"},
        {"IParamValueQueue", IParamValueQueue::iid, "01263A18ED074F6F98C9D3564686F9BA"},
        {"IParameterChanges", IParameterChanges::iid, "A47796630BB64A56B44384A8466FEB9D"},
        {"IAudioProcessor", IAudioProcessor::iid, "42043F99B7DA453CA569E79D9AAEC33D"},
        {"IComponentHandler", IComponentHandler::iid, "93A0BEA30BD045DB8E890B0CC1E46AC6"},
        {"IEditController", IEditController::iid, "DCD7BBE37742448DA874AACC979C759E"},
        {"IUnitInfo", IUnitInfo::iid, "3D4BD6B5913A4FD2A886E768A5EB92C1"},
        {"IHostApplication", IHostApplication::iid, "58E595CCDB2D49698B6AAF8C36A664E5"},
        {"IPlugView", IPlugView::iid, "5BC32507D06049EAA6151B522B755B29"},
        {"IPlugFrame", IPlugFrame::iid, "367FAF01AFA946938D4DA2A0ED0882A3"},
        {"IPlugViewContentScaleSupport", IPlugViewContentScaleSupport::iid, "65ED96908AC445258AADEF7A72EA703F"},
        {"IEventHandler", IEventHandler::iid, "561E65C913A0496F813A2C35654D7983"},
        {"ITimerHandler", ITimerHandler::iid, "10BDD94F41424774821FAD8FECA72CA9"},
        {"IRunLoop", IRunLoop::iid, "18C3536697764F1A9C5B83857A871389"},
    };
    for (const auto& [name, id, published] : ids) {
        EXPECT_EQ(uidText(id), published) << name;
        // Elsewhere the bytes are the four words big-endian, in order.
        EXPECT_EQ(hex(id), published) << name;
    }
    // Windows stores the first three fields as a GUID does: little-endian.
    const Uid com = makeUid(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802, true);
    EXPECT_EQ(hex(com), "31FF31E8D5F20143928EBBEE25697802");
}

// The published convention builds the ID as text: "VST", the unique ID as
// eight hex digits and the first nine bytes of the lower-case name.
std::string conventionText(std::int32_t uniqueId, const std::string& name) {
    char text[64];
    std::snprintf(text, sizeof text, "%06X%08X", ('V' << 16) | ('S' << 8) | 'T', static_cast<unsigned>(uniqueId));
    std::string result = text;
    for (std::size_t i = 0; i < 9; ++i) {
        const unsigned char c = i < name.size() ? static_cast<unsigned char>(std::tolower(name[i])) : 0;
        std::snprintf(text, sizeof text, "%02X", c);
        result += text;
    }
    return result;
}

TEST(Vst3Declarations, ClassIdsFollowTheVst2Convention) {
    for (const formats::PluginFacts& plugin : formats::kPluginFacts) {
        const std::string name(plugin.name);
        EXPECT_EQ(uidText(classIdFromVst2(plugin.vst2UniqueId, plugin.name)), conventionText(plugin.vst2UniqueId, name))
            << name;
    }
    // A name shorter than nine bytes is filled with zeros; a longer one is cut.
    EXPECT_EQ(uidText(classIdFromVst2(0x41424344, "Ab")), "56535441424344616200000000000000");
    EXPECT_EQ(uidText(classIdFromVst2(0x41424344, "ABCDEFGHIJKL")), "56535441424344616263646566676869");
}

TEST(Vst3Strings, Utf16FieldsAreCutToFitAndRoundTrip) {
    String128 field{};
    copyUtf16("Band Centre", field);
    EXPECT_EQ(toUtf8(field), "Band Centre");

    // Non-ASCII: two bytes, three bytes and a character outside the BMP (a pair).
    copyUtf16("\xC3\xA9t\xE2\x82\xAC\xF0\x9F\x8E\xB5", field);
    EXPECT_EQ(field[0], 0x00E9);
    EXPECT_EQ(field[2], 0x20AC);
    EXPECT_EQ(field[3], 0xD83C);
    EXPECT_EQ(field[4], 0xDFB5);
    EXPECT_EQ(field[5], 0);
    EXPECT_EQ(toUtf8(field), "\xC3\xA9t\xE2\x82\xAC\xF0\x9F\x8E\xB5");

    // Too long: 127 units and the 0; a pair that would not fit is left out whole.
    copyUtf16(std::string(200, 'x'), field);
    EXPECT_EQ(toUtf8(field).size(), 127u);
    char16 small[4];
    copyUtf16("ab\xF0\x9F\x8E\xB5", small, 4);
    EXPECT_EQ(toUtf8(small, 4), "ab");

    // Malformed bytes become replacement characters; a field without its 0 ends at its size.
    copyUtf16("a\xFF" "b", field);
    EXPECT_EQ(field[1], 0xFFFD);
    const char16 unterminated[3] = {u'a', u'b', u'c'};
    EXPECT_EQ(toUtf8(unterminated, 3), "abc");

    char ascii[8];
    copyAscii("Audio Module Class", ascii);
    EXPECT_STREQ(ascii, "Audio M");
}

}  // namespace
