/*
 * Checks win32_mmap and win32_munmap on a temporary file that the fixture fills with 8192
 * patterned bytes and reopens read-only. The tests confirm that a view shows the file's bytes,
 * that writes into it stay out of the file, and that bad arguments return null, some of them with
 * a message on standard output. A false result from win32_munmap means success.
 */
#include <QALDoa5/qalfilemap.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

class FileMap : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkstemp replaces the X characters in place, so this has to be a writable array.
        char tmpl[] = "/tmp/qalfilemapXXXXXX";
        const int fd = mkstemp(tmpl);
        ASSERT_GE(fd, 0);
        m_path = tmpl;
        m_bytes.resize(8192);
        for (size_t i = 0; i < m_bytes.size(); ++i)
            m_bytes[i] = static_cast<char>(i * 7);
        ASSERT_EQ(write(fd, m_bytes.data(), m_bytes.size()), static_cast<ssize_t>(m_bytes.size()));
        close(fd);
        // With a read-only descriptor, a view can accept writes only if it is copy-on-write.
        m_fd = open(m_path.c_str(), O_RDONLY);
        ASSERT_GE(m_fd, 0);
    }
    void TearDown() override
    {
        close(m_fd);
        unlink(m_path.c_str());
    }

    std::string m_path;
    std::vector<char> m_bytes;
    // TearDown runs even after SetUp fails. Closing -1 then merely returns an error instead of
    // hitting an open descriptor.
    int m_fd = -1;
};

} // namespace

TEST_F(FileMap, PrivateViewReadsTheFileAndWritesStayInMemory)
{
    char* view = static_cast<char*>(win32_mmap(nullptr, m_bytes.size(), PROT_READ, MAP_PRIVATE, m_fd, 0));
    ASSERT_NE(view, nullptr);
    close(dup(m_fd)); // the view outlives descriptor juggling
    EXPECT_EQ(std::memcmp(view, m_bytes.data(), m_bytes.size()), 0);
    // The view was requested with PROT_READ only, yet it has to be writable.
    view[0] = 'X';
    EXPECT_FALSE(win32_munmap(view, m_bytes.size()));

    // MAP_SHARED gets the same private treatment. The offset has to be a multiple of the page
    // size.
    char* second = static_cast<char*>(win32_mmap(nullptr, 4096, PROT_READ, MAP_SHARED, m_fd, 4096));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(std::memcmp(second, m_bytes.data() + 4096, 4096), 0);
    second[1] = 'Y';
    EXPECT_FALSE(win32_munmap(second, 4096));

    char first = 0;
    // pread goes through the descriptor and not the view, so it shows what the file holds. Offset
    // 4097 is where the Y would have landed.
    ASSERT_EQ(pread(m_fd, &first, 1, 0), 1);
    EXPECT_EQ(first, m_bytes[0]);
    char other = 0;
    ASSERT_EQ(pread(m_fd, &other, 1, 4097), 1);
    EXPECT_EQ(other, m_bytes[4097]);
}

TEST_F(FileMap, BadArgumentsGiveNullAndAMessage)
{
    int local = 0;
    const struct {
        void* addr;
        int flags;
        long offset;
        const char* message;
    } cases[] = {
        {&local, MAP_PRIVATE, 0, "Invalid usage of win32_mmap"},
        {nullptr, 0, 0, "Invalid usage of win32_mmap"},
        {nullptr, MAP_PRIVATE, 100, "Offset does not match the memory allocation granularity"},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(win32_mmap(c.addr, 16, PROT_READ, c.flags, m_fd, c.offset), nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
    }
    // Failures of the mapping itself are silent nulls.
    testing::internal::CaptureStdout();
    EXPECT_EQ(win32_mmap(nullptr, 16, PROT_READ, MAP_PRIVATE, -1, 0), nullptr);
    // A length of 0 passes the argument checks and is refused by the mapping call, so nothing is
    // printed.
    EXPECT_EQ(win32_mmap(nullptr, 0, PROT_READ, MAP_PRIVATE, m_fd, 0), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(win32_munmap(nullptr, 16));
}
