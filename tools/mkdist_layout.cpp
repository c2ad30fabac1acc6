// The distribution layout. Entries are written in byte order of their names, each with the
// DOS time of its file's last-write time (local time, as the setup reads it back), and
// encrypted with headers derived from name and content, so nothing depends on the order in
// which the file system lists the folder or on a random source.
#include "tools/mkdist_layout.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <vector>

#include "deploy/dist_files.h"
#include "product_settings.h"
#include "tests/fixtures/zip_writer.h"

namespace fs = std::filesystem;

namespace {

struct DosStamp {
    uint16_t time;
    uint16_t date;
};

DosStamp DosStampOf(fs::file_time_type written) {
    const auto system = std::chrono::file_clock::to_sys(written);
    const std::time_t seconds = std::chrono::system_clock::to_time_t(system);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &seconds);
#else
    localtime_r(&seconds, &local);
#endif
    const int year = std::clamp(local.tm_year + 1900, 1980, 2107);
    return DosStamp{
        static_cast<uint16_t>(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2),
        static_cast<uint16_t>((year - 1980) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday)};
}

bool EqualsIgnoringCase(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return i == a.size() && !b[i];
}

std::string ArchivePassword(const DistributionRequest& request, bool& encrypt) {
    encrypt = request.HasPassword || CX_ARCHIVE_PASSWORD_PRESENT;
    return request.HasPassword ? request.Password : std::string(CX_ARCHIVE_PASSWORD);
}

// Copies a file and gives the copy the source's last-write time exactly.
bool CopyWithTime(const fs::path& from, const fs::path& to, fs::file_time_type time,
                  std::string& error) {
    std::error_code ec;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    if (!ec) fs::last_write_time(to, time, ec);
    if (ec) error = "cannot write " + to.string() + ": " + ec.message();
    return !ec;
}

bool ProductFiles(const fs::path& dir, std::vector<fs::path>& files, std::string& error) {
    std::error_code ec;
    for (const auto& item : fs::directory_iterator(dir, ec)) {
        if (item.is_directory()) {
            // The setup writes every entry by its base name into the install folder, so a
            // subfolder's files would land beside the others: refuse rather than flatten.
            error = "product folder holds a subfolder, which setup cannot install: " +
                    item.path().string();
            return false;
        }
        if (item.is_regular_file()) files.push_back(item.path());
    }
    if (ec) {
        error = "cannot read product folder " + dir.string() + ": " + ec.message();
        return false;
    }
    std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
        return a.filename().string() < b.filename().string();
    });
    return true;
}

bool WritePayload(const DistributionRequest& request, const fs::path& archive, std::string& error) {
    std::vector<fs::path> files;
    if (!ProductFiles(request.ProductDir, files, error)) return false;
    bool encrypt = false;
    const std::string password = ArchivePassword(request, encrypt);
    ZipWriter writer;
    for (const auto& file : files) {
        auto data = ReadBytesFromFile(file.string());
        if (!data) {
            error = "cannot read " + file.string();
            return false;
        }
        ZipEntry entry;
        entry.name = DeliveredName(file.filename().string());
        entry.data = std::move(*data);
        entry.method = request.Store ? 0 : 8;
        entry.level = 9;
        if (encrypt) entry.password = password;
        std::error_code ec;
        const DosStamp stamp = DosStampOf(fs::last_write_time(file, ec));
        entry.dosTime = stamp.time;
        entry.dosDate = stamp.date;
        writer.Add(entry);
    }
    writer.Finish();
    if (!WriteBytesToFile(archive.string(), writer.Archive())) {
        error = "cannot write " + archive.string();
        return false;
    }
    return true;
}

} // namespace

std::string DeliveredName(const std::string& fileName) {
    return EqualsIgnoringCase(fileName, "CORVEX32.EXE") ? "CORVEX32.EX_" : fileName;
}

bool MakeDistribution(const DistributionRequest& request, std::string& error) {
    std::error_code ec;
    const fs::path out(request.OutDir);
    fs::create_directories(out, ec);
    if (ec) {
        error = "cannot create " + out.string() + ": " + ec.message();
        return false;
    }
    const fs::path setup(request.SetupExe);
    const fs::file_time_type setupTime = fs::last_write_time(setup, ec);
    if (ec) {
        error = "cannot read " + setup.string() + ": " + ec.message();
        return false;
    }
    if (!CopyWithTime(setup, out / setup.filename(), setupTime, error)) return false;
    // The texts get the time the copy really has, which is what the setup compares with.
    const fs::file_time_type stamped = fs::last_write_time(out / setup.filename(), ec);
    for (const DistFileEntry* e = DistFileList; e->Name; ++e) {
        const fs::path text = fs::path(request.TextsDir) / e->Name;
        if (!fs::is_regular_file(text)) {
            error = "missing text file " + text.string();
            return false;
        }
        if (!CopyWithTime(text, out / e->Name, stamped, error)) return false;
    }
    return WritePayload(request, out / "setup.cx", error);
}
