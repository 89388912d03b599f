#pragma once

// Names of the FTP backups on the server, below a slot's base folder:
//   <job folder>/<backup folder>/<archive>[volumes] and <file list>
// e.g. My_Docs/F_20240303_20_15/_data_a_txt.QBF and My_Docs.FLQ.

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ulvex {

// The job folder on the server: the safe name of the job name.
std::string FtpJobFolderName(std::string_view jobName);

// The job's file list, on the server and in the data folder: the safe name
// of the job name and ".FLQ".
std::string FtpFileListName(std::string_view jobName);

// "F_" (full) or "I_" (incremental) and the run's time as "yyyymmdd_hh_nn".
std::string FtpBackupFolderName(bool full, const std::tm& runTime);

// The time of a backup folder name, when it has the form above.
std::optional<std::tm> FtpBackupFolderTime(std::string_view folderName);

// `wanted`, or when a folder of that name exists already (compared without
// regard to case) the same kind of name for the next free minute, so that
// a second run in the same minute never writes into an earlier run's folder.
std::string FreeFtpBackupFolderName(const std::string& wanted, const std::vector<std::string>& existing);

// The archive of a saved file: the safe name of its full path and ".QBF".
std::string FtpArchiveName(std::string_view fullPath);

// The n-th alternative archive name of a path (n >= 2): "_n" before ".QBF",
// used when another file of the job has the same safe name.
std::string FtpArchiveName(std::string_view fullPath, int n);

// True when `archiveName` is FtpArchiveName(fullPath) or one of its numbered
// alternatives.
bool IsFtpArchiveNameOf(std::string_view archiveName, std::string_view fullPath);

// Volume n (2, 3, ...) of an archive: its extension replaced by n in three
// digits, the name the archive engine gives that volume.
std::string FtpVolumeName(std::string_view archiveName, int volume);

} // namespace ulvex
