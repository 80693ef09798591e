/*
 * Saves and loads preset files through a processor's preset manager and checks the parameter
 * values, the current path, the change messages and the alerts that result. Saved files are read
 * back by a second, fresh processor, so values found there can only have come from the file.
 * Rejected documents must leave values and path alone, and only some of them raise an alert. The
 * last tests tie the committed factory default to what a fresh instance saves.
 */
#include "PresetTestSupport.h"
#include "TestMessageLoop.h"

#include "processor/ProductConstants.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace presettest;

// Member order matters: presets refers into processor, and alerts registers itself with presets,
// so each needs the one before it to be constructed first.
class PresetFiles : public testing::Test
{
protected:
    QuillwaveTemplateAudioProcessor processor;
    quillwave::PresetManager& presets = processor.getPresetManager();
    AlertRecorder alerts{presets};
    TemporaryFolder folder;
};

TEST_F(PresetFiles, SavedPresetLoadsBackWithTheSameValuesAndPath)
{
    setValues(processor, nonDefaultValues());
    const auto file = folder.child("User/Hall.qw");
    // The folder has to exist beforehand, since savePreset does not create one;
    // SavingIntoAMissingFolderFailsSilently relies on that.
    file.getParentDirectory().createDirectory();
    presets.savePreset(file);
    EXPECT_EQ(presets.getCurrentPresetPath(), file.getFullPathName());
    EXPECT_EQ(presets.getCurrentPresetName(), "Hall");

    QuillwaveTemplateAudioProcessor fresh;
    fresh.getPresetManager().loadPreset(file);
    expectValues(fresh, nonDefaultValues());
    EXPECT_EQ(fresh.getPresetManager().getCurrentPresetPath(), file.getFullPathName());
    EXPECT_EQ(fresh.getPresetManager().getCurrentPresetFolder(), file.getParentDirectory());
}

// Attributes are checked by index, so their order in the file is part of the expected format, as
// is the CRLF after the XML declaration.
TEST_F(PresetFiles, SavedDocumentHasTheMakerRootProductVersionAndParameters)
{
    const auto file = folder.child("Plain.qw");
    presets.savePreset(file);

    const auto text = file.loadFileAsString();
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n")) << text;
    const auto document = juce::parseXML(text);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->getTagName(), "Quillwave");
    ASSERT_EQ(document->getNumAttributes(), 2);
    EXPECT_EQ(document->getAttributeName(0), "product");
    EXPECT_EQ(document->getAttributeValue(0), "Vesperine v2");
    EXPECT_EQ(document->getAttributeName(1), "version");
    EXPECT_EQ(document->getAttributeValue(1), "2.1.2");
    ASSERT_EQ(document->getNumChildElements(), 1);
    const auto* parameters = document->getChildElement(0);
    EXPECT_EQ(parameters->getTagName(), "Parameters");
    // One record for each of the ten parameters named in nonDefaultValues(). Adding or removing a
    // parameter means changing this count as well.
    EXPECT_EQ(parameters->getNumChildElements(), 10);
}

TEST_F(PresetFiles, SaveWritesValuesSetJustBefore)
{
    // The store writes parameter values into its tree on a timer; a save right after a change
    // must still carry the new value.
    setValue(processor, "Size", 77.0f);
    const auto file = folder.child("Quick.qw");
    presets.savePreset(file);

    QuillwaveTemplateAudioProcessor fresh;
    fresh.getPresetManager().loadPreset(file);
    EXPECT_FLOAT_EQ(value(fresh, "Size"), 77.0f);
}

TEST_F(PresetFiles, SavingIntoAMissingFolderFailsSilently)
{
    const auto before = presets.getCurrentPresetPath();
    ChangeCounter changes{presets};
    const auto file = folder.child("missing/Hall.qw");
    presets.savePreset(file);
    EXPECT_FALSE(file.exists());
    EXPECT_FALSE(file.getParentDirectory().exists());
    EXPECT_EQ(presets.getCurrentPresetPath(), before);
    // Change messages arrive asynchronously. Without delivering what is pending, a count of 0
    // would prove nothing.
    testloop::deliverPendingMessages();
    EXPECT_EQ(changes.count, 0);
}

// The path is used as given: no extension is added to a name that lacks one, and the old content
// is replaced.
TEST_F(PresetFiles, SavingReplacesAnExistingFileUnderExactlyItsName)
{
    const auto file = folder.write("NoExtension", "old text");
    presets.savePreset(file);
    EXPECT_TRUE(file.loadFileAsString().contains("Vesperine v2"));
    EXPECT_EQ(presets.getCurrentPresetPath(), file.getFullPathName());
}

// Parameters absent from the document keep their present values and are not reset to defaults:
// here Size goes from 64 to 10 and Pitch from -5 to 3, while the other eight stay.
TEST_F(PresetFiles, PresetListingSomeParametersChangesOnlyThose)
{
    setValues(processor, nonDefaultValues());
    const auto file =
        folder.write("Partial.qw", presetText(record("Size", "10") + record("Pitch", "3")));
    presets.loadPreset(file);

    auto expected = nonDefaultValues();
    expected["Size"] = 10.0f;
    expected["Pitch"] = 3.0f;
    expectValues(processor, expected);
    EXPECT_EQ(presets.getCurrentPresetPath(), file.getFullPathName());
}

// Checks that values the preset did not mention still reach both outputs, the host state and a
// newly saved file. The fresh processors start at defaults, so a value left out of either output
// would come back as its default and fail the comparison.
TEST_F(PresetFiles, ValuesKeptByAPartialPresetSurviveALaterSave)
{
    setValues(processor, nonDefaultValues());
    presets.loadPreset(folder.write("Partial.qw", presetText(record("Size", "10"))));

    juce::MemoryBlock state;
    processor.getStateInformation(state);
    QuillwaveTemplateAudioProcessor fresh;
    fresh.setStateInformation(state.getData(), (int)state.getSize());
    auto expected = nonDefaultValues();
    expected["Size"] = 10.0f;
    expectValues(fresh, expected);

    const auto saved = folder.child("Saved.qw");
    presets.savePreset(saved);
    QuillwaveTemplateAudioProcessor reloaded;
    reloaded.getPresetManager().loadPreset(saved);
    expectValues(reloaded, expected);
}

// The first document also has no version attribute and the second has an unfamiliar one; neither
// may prevent loading or raise an alert.
TEST_F(PresetFiles, ParameterElementInOtherLetterCaseIsFoundAndAnyVersionLoads)
{
    const auto file =
        folder.write("Case.qw", "<Quillwave product=\"Vesperine v2\"><parameters>" +
                                    record("Decay", "33") + "</parameters></Quillwave>");
    presets.loadPreset(file);
    EXPECT_FLOAT_EQ(value(processor, "Decay"), 33.0f);
    EXPECT_EQ(presets.getCurrentPresetPath(), file.getFullPathName());

    presets.loadPreset(folder.write(
        "Version.qw", "<Quillwave product=\"Vesperine v2\" version=\"9.9\"><Parameters>" +
                          record("Decay", "44") + "</Parameters></Quillwave>"));
    EXPECT_FLOAT_EQ(value(processor, "Decay"), 44.0f);
    EXPECT_TRUE(alerts.alerts.empty());
}

// One document that loadPreset must refuse, with a flag telling whether the user is told about it.
struct RejectedPreset
{
    const char* name;
    const char* text;
    bool raisesAlert;
};

std::ostream& operator<<(std::ostream& out, const RejectedPreset& c)
{
    return out << c.name;
}

// Takes the fixture from PresetFiles and adds only the parameter, hence WithParamInterface in
// place of TestWithParam, which would bring in testing::Test a second time.
class RejectedPresets : public PresetFiles, public testing::WithParamInterface<RejectedPreset>
{
};

TEST_P(RejectedPresets, ChangeNothingAndAlertOnlyForAnotherMakerOrProduct)
{
    const auto& c = GetParam();
    setValues(processor, nonDefaultValues());
    const auto pathBefore = presets.getCurrentPresetPath();
    // Attached after the values are set and the path is noted, so that it counts only what the
    // load itself causes.
    ChangeCounter changes{presets};

    const auto file = folder.write("Hall.qw", c.text);
    presets.loadPreset(file);

    expectValues(processor, nonDefaultValues());
    EXPECT_EQ(presets.getCurrentPresetPath(), pathBefore);
    testloop::deliverPendingMessages();
    EXPECT_EQ(changes.count, 0);
    if (!c.raisesAlert)
    {
        EXPECT_TRUE(alerts.alerts.empty());
        return;
    }
    // An ASSERT, because the next lines index the first alert. The message names the preset by its
    // file name without the extension, "Hall" for Hall.qw.
    ASSERT_EQ(alerts.alerts.size(), 1u);
    EXPECT_EQ(alerts.alerts[0].title, "Quillwave Vesperine v2");
    EXPECT_EQ(alerts.alerts[0].message,
              "Unable to read data from preset \"Hall\": incompatible format. Please remove this "
              "file from the preset folder.");
}

// Root name and product are matched exactly, letter case and trailing space included, and a
// mismatch raises the alert. Text that is no complete XML document, or one from the right product
// without a parameter element, is refused silently. In the document type case the Size record sits
// inside an entity; Size must stay at 64 and not become 1. Every readable record here uses 1, so
// an accidental load would be visible.
INSTANTIATE_TEST_SUITE_P(
    LoadChecks, RejectedPresets,
    testing::Values(
        RejectedPreset{"NotXml", "this is not a preset", false}, RejectedPreset{"Empty", "", false},
        RejectedPreset{"CutOff",
                       "<Quillwave product=\"Vesperine v2\"><Parameters><PARAM id=\"Size\" "
                       "value=\"1\"/>",
                       false},
        RejectedPreset{"RootInLowerCase",
                       "<quillwave product=\"Vesperine v2\"><Parameters><PARAM id=\"Size\" "
                       "value=\"1\"/></Parameters></quillwave>",
                       true},
        RejectedPreset{"OtherRoot",
                       "<Other product=\"Vesperine v2\"><Parameters><PARAM id=\"Size\" "
                       "value=\"1\"/></Parameters></Other>",
                       true},
        RejectedPreset{"ProductWithTrailingSpace",
                       "<Quillwave product=\"Vesperine v2 \"><Parameters><PARAM id=\"Size\" "
                       "value=\"1\"/></Parameters></Quillwave>",
                       true},
        RejectedPreset{"ProductMissing",
                       "<Quillwave version=\"2.1.2\"><Parameters><PARAM id=\"Size\" "
                       "value=\"1\"/></Parameters></Quillwave>",
                       true},
        RejectedPreset{"ProductInOtherCase",
                       "<Quillwave product=\"vesperine v2\"><Parameters><PARAM id=\"Size\" "
                       "value=\"1\"/></Parameters></Quillwave>",
                       true},
        RejectedPreset{"NoParameterElement",
                       "<Quillwave product=\"Vesperine v2\" version=\"2.1.2\"><Other/></Quillwave>",
                       false},
        RejectedPreset{"DeclaresDocumentType",
                       "<!DOCTYPE Quillwave [<!ENTITY e \"<PARAM id='Size' value='1'/>\">]>"
                       "<Quillwave product=\"Vesperine v2\"><Parameters>&e;</Parameters>"
                       "</Quillwave>",
                       false}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// Tries a path that does not exist and then a path that is a folder; both are ignored without an
// alert.
TEST_F(PresetFiles, MissingFileChangesNothing)
{
    setValues(processor, nonDefaultValues());
    const auto before = presets.getCurrentPresetPath();
    presets.loadPreset(folder.child("Nowhere.qw"));
    presets.loadPreset(folder.get());
    expectValues(processor, nonDefaultValues());
    EXPECT_EQ(presets.getCurrentPresetPath(), before);
    EXPECT_TRUE(alerts.alerts.empty());
}

// Repeating the same failure must not be suppressed: two loads of one foreign file give two
// alerts.
TEST_F(PresetFiles, EachFailedLoadRaisesOneMoreAlert)
{
    const auto file = folder.write("Foreign.qw", "<Other/>");
    presets.loadPreset(file);
    presets.loadPreset(file);
    ASSERT_EQ(alerts.alerts.size(), 2u);
    EXPECT_TRUE(alerts.alerts[1].message.contains("\"Foreign\""));
}

class NonFiniteValues : public PresetFiles, public testing::WithParamInterface<const char*>
{
};

// Decay is given a good value in the same preset, and its change to 20 shows that an unusable
// record is skipped by itself while the rest of the preset still loads.
TEST_P(NonFiniteValues, KeepTheParameterValueFromAPresetAndFromAState)
{
    setValues(processor, nonDefaultValues());
    presets.loadPreset(folder.write(
        "Odd.qw", presetText(record("Size", GetParam()) + record("Frequency", GetParam()) +
                             record("Pitch", GetParam()) + record("Decay", "20"))));
    auto expected = nonDefaultValues();
    expected["Decay"] = 20.0f;
    expectValues(processor, expected);
    for (const auto& [id, plain] : values(processor))
        EXPECT_TRUE(std::isfinite(plain)) << id;
    // The normalised values are checked as well as the plain ones, because a NaN stored there
    // would reach the host.
    for (auto* p : processor.getParameters())
        EXPECT_TRUE(std::isfinite(p->getValue()));

    juce::XmlElement state{"Quillwave"};
    auto* parameters = state.createNewChildElement("Parameters");
    for (const auto* id : {"Size", "Return"})
    {
        auto* entry = parameters->createNewChildElement("PARAM");
        entry->setAttribute("id", id);
        entry->setAttribute("value", GetParam());
    }
    // Hands the XML element over directly, without the binary framing. Size must still be 64 and
    // Return 81 afterwards.
    presets.setStateFromXml(&state);
    expectValues(processor, expected);
    // The raw atomic value is a separate read path from the parameter object, so it gets its own
    // check.
    EXPECT_TRUE(
        std::isfinite(processor.getValueTreeState().getRawParameterValue("Return")->load()));
}

// 1e999 is too large for a double, whereas 1e39 is finite as a double and overflows only when
// narrowed to float, whose largest value is about 3.4e38.
INSTANTIATE_TEST_SUITE_P(Texts, NonFiniteValues,
                         testing::Values("nan", "inf", "-inf", "1e999", "-1e999", "1e39", "NaN"));

// Compares the two files byte for byte. A change to a default value, to the set of parameters or
// to the saved format makes this fail until the committed file is replaced by a newly saved one.
TEST(FactoryPreset, CommittedDefaultEqualsWhatSavePresetWritesForAFreshInstance)
{
    const juce::File committed{VESPERINE_FACTORY_DEFAULT_PRESET};
    ASSERT_TRUE(committed.existsAsFile()) << committed.getFullPathName();

    TemporaryFolder folder;
    QuillwaveTemplateAudioProcessor fresh;
    const auto written = folder.child("Default.qw");
    fresh.getPresetManager().savePreset(written);

    juce::MemoryBlock expected, actual;
    ASSERT_TRUE(written.loadFileAsData(expected));
    ASSERT_TRUE(committed.loadFileAsData(actual));
    EXPECT_EQ(actual, expected) << written.loadFileAsString();
}

// Starting away from the defaults makes the test meaningful: a parameter missing from the
// committed file would keep its non-default value and fail here.
TEST(FactoryPreset, LoadingItGivesEveryDefault)
{
    QuillwaveTemplateAudioProcessor processor;
    setValues(processor, nonDefaultValues());
    processor.getPresetManager().loadPreset(juce::File(VESPERINE_FACTORY_DEFAULT_PRESET));
    for (auto* p : processor.getParameters())
        EXPECT_FLOAT_EQ(p->getValue(), p->getDefaultValue()) << p->getName(100);
}
} // namespace
