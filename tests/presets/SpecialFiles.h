#pragma once

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace specialtest
{
/** What a path names instead of the regular file a user would keep there. */
enum class Special
{
    fifo,
    linkToDevZero,
    folder,
    linkToFolder,
    linkToFifo,
    oneByteTooLarge
};

struct SpecialCase
{
    const char* name;
    Special kind;
};

inline std::ostream& operator<<(std::ostream& out, const SpecialCase& c)
{
    return out << c.name;
}

inline auto allKinds()
{
    return testing::Values(
        SpecialCase{"Fifo", Special::fifo}, SpecialCase{"LinkToDevZero", Special::linkToDevZero},
        SpecialCase{"Folder", Special::folder}, SpecialCase{"LinkToFolder", Special::linkToFolder},
        SpecialCase{"LinkToFifo", Special::linkToFifo},
        SpecialCase{"OneByteTooLarge", Special::oneByteTooLarge});
}

inline auto caseName()
{
    return [](const auto& testCase) { return std::string(testCase.param.name); };
}

/** Makes the special file at the path; tooLarge is what a file one byte too large holds. */
inline void makeSpecial(const juce::File& file, Special kind, const std::string& tooLarge)
{
    const auto path = file.getFullPathName().toStdString();
    const auto beside = file.getSiblingFile("target-of-" + file.getFileName());
    switch (kind)
    {
    case Special::fifo:
        ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
        break;
    case Special::linkToDevZero:
        ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0);
        break;
    case Special::folder:
        ASSERT_TRUE(file.createDirectory().wasOk());
        break;
    case Special::linkToFolder:
        ASSERT_TRUE(beside.createDirectory().wasOk());
        ASSERT_EQ(::symlink(beside.getFullPathName().toRawUTF8(), path.c_str()), 0);
        break;
    case Special::linkToFifo:
        ASSERT_EQ(::mkfifo(beside.getFullPathName().toRawUTF8(), 0644), 0);
        ASSERT_EQ(::symlink(beside.getFullPathName().toRawUTF8(), path.c_str()), 0);
        break;
    case Special::oneByteTooLarge:
        ASSERT_TRUE(file.replaceWithData(tooLarge.data(), tooLarge.size()));
        break;
    }
}

/** The kind of file system object at the path, not following a final symbolic link, with its
    modification time and inode: what a write would change. */
inline std::string identity(const juce::File& file)
{
    struct stat status
    {
    };
    if (::lstat(file.getFullPathName().toRawUTF8(), &status) != 0)
        return "missing";
    return std::to_string(status.st_mode) + "/" + std::to_string(status.st_ino) + "/" +
           std::to_string(status.st_size) + "/" + std::to_string(status.st_mtim.tv_sec) + "." +
           std::to_string(status.st_mtim.tv_nsec);
}
} // namespace specialtest
