# Which tests the Windows build (the windows preset, run under Wine) builds and
# runs of those written for the Linux side, in one place. The Windows side's
# own tests (the tests/windows/ folders) run whole.
#
# Left out whole: programs whose fixtures are POSIX's own (a shell at /bin/sh,
# fork and wait, pipe(), descriptors listed in /proc, the file modes and owners
# of a POSIX user) and have no Windows form yet: they do not compile for
# Windows. None is left; within a program, a file of the POSIX side's own
# fixtures is built only there, its CMakeLists saying which Windows test
# stands for it (platform/os's process and pipe tests, the updater's shell twin).
set(KV3_WINDOWS_LEFT_OUT
)

# The engine's test programs that the Windows build runs all the same: the
# .qbd reader's walks through an archive read its pieces ahead on threads
# through the platform's Windows side (piece_ahead_windows.cpp), and its reads
# at an offset go through the C runtime's own seek there.
set(KV3_WINDOWS_ENGINE_TESTS
  qreader_entries_test
  qreader_threads_test
  qutil_stdio_test)

# Cases of the programs that do build which do not hold on Windows yet, each
# program's list passed to it as a negative filter. Most make their fixtures
# in ways the Windows build under Wine has no means for: symbolic links (Wine 8
# makes none: "Function not implemented"), fifos, or the system's tools through
# a shell (zip, python3, xorriso, sha256sum, md5sum, sh). Others expect "/"
# where Windows joins a path with "\", "\n" where it writes "\r\n", or a
# POSIX locale's code page; a few show the Windows side behaving otherwise
# (names found without regard to case by the file system). Each is to be
# looked at and either mended, or given expectations of Windows' own with the
# reason it may differ.
set(KV3_WINDOWS_NOT_YET_tolvek_disc_test
  # Wine 8 makes no link a program asks for: CreateSymbolicLinkW answers
  # success and makes nothing, a junction's FSCTL_SET_REPARSE_POINT answers
  # ERROR_NOT_SUPPORTED; the hard links it makes are no link to tell.
  CueSheet.LinksOutOfTheSheetsFolderAreNotRead)
set(KV3_WINDOWS_NOT_YET_tolvek_gamefolder_test
  # Links throughout, which Wine 8 makes none of (see the disc test's row).
  MoveGameFiles.LinksAreCountedNotCopiedAndAnOldCopyThatStaysIsSaid
  MoveOps.ListingPassesOverLinksAndEmptyFolders
  MoveOps.RemoveListedNeverClimbsPastItsBase
  MoveOps.RemoveListedNeverReachesBehindALinkOrBesideItsBase
  MoveOps.RemoveTreeOnALinkRemovesTheLinkOnly
  MoveOps.RemoveTreeRemovesLinksAsLinksAndGoesOnAfterFailures
  OldInstallsTest.ChangedFileMusicAndLinksStayAndAreListed
  ProgramPlace.ApplicationsFolders)
set(KV3_WINDOWS_NOT_YET_tolvek_kit_backup_test
  Backup.SevenAndOneLeaveFiveOfTheKind
  Backup.WhereEachItemLands)
set(KV3_WINDOWS_NOT_YET_tolvek_kit_live_settings_test
  LiveSettings.TheWriteGoesThroughAFreshPartFile)
set(KV3_WINDOWS_NOT_YET_tolvek_setup_test
  PlayInPlace.OnlyADirectInstalledCopyAtTheInstallFolderOrTheHook
  SourceDigest.Reading)
set(KV3_WINDOWS_NOT_YET_tolvek_staging_test
  # Links throughout, which Wine 8 makes none of (see the disc test's row).
  CopyFolder.Links)
# The helper as a POSIX shell script run by sh (Windows' helper is the move
# script cmd.exe runs: tolvek_updater_windows_test), links (Wine 8 makes
# none), and execute bits, which Windows' files do not carry.
set(KV3_WINDOWS_NOT_YET_tolvek_updater_apply_test
  ApplyUpdate.AFolderCopyIsUnpackedMarkedAndItsHelperStarted
  ApplyUpdate.NoMarkWhenTheHelperCannotStartOrItsScriptCannotBeWritten
  Leftovers.WhatIsNotThisGamesStaysInTheWay
  PortableMark.TheNewCopyCarriesThisCopysMarkOrNone
  UnpackUpdate.ExecuteBitsAreKeptButNeverSetUid)
set(KV3_WINDOWS_NOT_YET_tolvek_zip_test
  ZipOpen.MissingFileAndClose
  ZipTools.PythonZipfile
  ZipTools.ZipCommand)
# The game's data archive made by python3 (the end-to-end cases), and a
# mod's file named by its spelling on the disk, where Wine's lookup without
# regard to case answers with the spelling asked for.
set(KV3_WINDOWS_NOT_YET_upgrades_json_test
  EndToEnd.AFooterCountOffByOneIsRefused
  EndToEnd.AModReplacesAnEntryWithItsJsonForm
  EndToEnd.AnArchiveOfTheMountedGameDataIsListedAndRead
  ModFilesTest.InstallFillsTheReadersModSources)
# Wine answers no process handle snapshot, so the handles cannot be marked
# before a child starts.
set(KV3_WINDOWS_NOT_YET_tolvek_process_test
  ChildProcess.PipedStartAndBlockingRead)
# The command interpreter of Debian 12's Wine (8.0) runs both sides of "&&"
# and "||" whatever the exit code, and its tasklist has no filter: the move
# script's steps cannot be followed there. Windows' own interpreter runs it.
set(KV3_WINDOWS_NOT_YET_tolvek_updater_windows_test
  HelperScript.SwapsTheCopyKeepsThePlayersNamesAndStartsTheGameAgain)
# Links and fifos.
set(KV3_WINDOWS_NOT_YET_tolvek_files_test
  SafePath.BaseMayBeALink
  SafePath.JoinRefusesLinks
  SafeRelative.RelativeInside)
set(KV3_WINDOWS_NOT_YET_tolvek_files_kit_paths_test
  KitPaths.FoldersOnDisk
  KitPaths.WholeFiles)
set(KV3_WINDOWS_NOT_YET_tolvek_kit_settings_test
  KitSettings.AFifoNamedLikeASettingsFileDoesNotBlock)
set(KV3_WINDOWS_NOT_YET_tolvek_manifest_test
  FilesRecord.AKeptSumStandsOnlyForTheFileItWasTakenOf
  FilesRecord.TheCheckFollowsNoLinkAndStopsAtTheLimit
  FilesRecord.TheCheckPassesOverTheKitsNamesOnly
  FilesRecord.TheWriterListsSortsAndSkips
  FilesRecord.WhatTheRecordDoesNotList)
# Links.
set(KV3_WINDOWS_NOT_YET_tolvek_datafolder_test
  DataFolder.ReadingAPointer
  DataFolder.TargetOfAPickedFolder
  DataMove.ListingSkipsBookkeepingAtTheTopOnlyAndSortsByBytes
  DataMove.TheOldCopysRemovalNeverReachesBehindALinkOrBesideTheFolder
  FindOldGameInstall.CandidatesComeInTheirOrderEachOnce
  Portable.FindPortable
  Portable.LinksFoldersAndOwnCopiesAreSkipped)
# Wine 8 gives a stack overflow's exception no room of the stack the handlers
# keep (SetThreadStackGuarantee): it is raised on the stack's last page, its
# dispatch runs out of it and the process hangs. Windows keeps the room.
set(KV3_WINDOWS_NOT_YET_sdlfe_log_windows_test
  WindowsCrash.AStackOverflowIsReportedToo)
# The update's road ends in its helper, a POSIX shell script in the test; the
# Windows side's helper is the move script cmd.exe runs, whose "&&" and "||"
# Wine 8's interpreter does not follow (tolvek_updater_windows_test's row).
set(KV3_WINDOWS_NOT_YET_tolvek_updater_start_test
  UpdateRoad.FromTheCheckToTheNextStartsReport)
# The archives are made by the system's tools through a shell (tar, zip,
# python3, 7z, xorriso), which the Windows build under Wine has none of, or
# read from a fifo; the cases over bytes the test writes itself run.
set(KV3_WINDOWS_NOT_YET_tolvek_archive_reader_test
  ArchiveReader.BytesReadCountsTheCompressedArchive
  ArchiveReader.DamagedHeaderFailsNext
  ArchiveReader.EndOfArchiveLeavesErrorAlone
  ArchiveReader.EntryKindsModesAndBackslashNames
  ArchiveReader.FailedOpenLeavesNoUsableHandle
  ArchiveReader.IsoWithNonZeroReservedFieldOpensOnlyThroughTheFilter
  ArchiveReader.KindsLimitWhatOpens
  ArchiveReader.NonAsciiNamesComeOutAsUtf8
  ArchiveReader.ReadBeforeNextOrWithoutArchiveFails
  ArchiveReader.ReadsArchivesInsideArchives
  ArchiveReader.StreamedZipEntryWithoutSizeReportsMinusOne
  ArchiveReader.TruncatedArchiveFailsTheRead
  ArchiveReader.ZipBackslashNamesComeOutWithSlashes
  ArchiveReader/Formats.ReadsNamesSizesFoldersAndContents/*
  CookedSectors.ReadsAnIsoFromRawImagesOfBothModes)
# Fifos made by the system's mkfifo, and the shell twin of the move script
# run by sh: Windows has neither (its own helper script is cmd.exe's).
set(KV3_WINDOWS_NOT_YET_tolvek_updater_test
  HelperScripts.ShellTwinQuotesEveryValue
  UpdateChoices.AFifoReadsAsTheDefaults
  UpdateLog.AFifoInPlaceOfTheLogReadsAsEmpty)
# Links and fifos (Wine makes none), a folder's times Wine does not let be
# set; the character-set names of a POSIX locale, which Windows names no code
# page by; and the registry's stand-in over a Wine prefix's files, which is the
# POSIX side's (Windows reads its real registry: platform_os_windows_test).
set(KV3_WINDOWS_NOT_YET_platform_os_test
  CodePage.CharsetNames
  CodePage.FollowsTheEnvironmentWithoutChangingTheProgramsLocale
  FileReplacement.APathThatBecameAFifoMeanwhileIsNotReplaced
  FileReplacement.SomethingElseHoldingTheTemporaryNameIsLeftAlone
  FileReplacement.WhatIsNoRegularFileIsNeverReplaced
  FolderCursor.KindsOfNames
  FolderCursor.OwnKindsAndSizesAndInnerFolders
  FolderCursor.StampSettlesOnceItsNamesAreOldAndChangesWithThem
  RegistryStandIn.PrefixFilesAndLocalPaths
  RemoveEmptyFolder.TakesOnlyAnEmptyFolder)
# The codec's loading told with POSIX's error codes (2, 22) and a fifo as the
# codec: the Windows side's own test (tests/windows/) checks the system's codes.
# A link at an output's name (Wine 8 makes none). The check started through
# the command interpreter with an output name outside ASCII, whose files are
# not found under that name: which step loses it is not yet looked at. The
# usage text on the error output apart from the standard output: Wine 8's
# cmd.exe, started by a program without a console (as ctest's are), gives the
# 32-bit helper one handle for both, where a 64-bit program gets two (a
# program started by CreateProcess with its own two handles, as the game starts
# the helper, gets both under Wine too).
set(KV3_WINDOWS_NOT_YET_kv3indeo_windows_test
  CheckMode.FailuresBeforeTheFrames
  CheckMode.PathsAreUtf8
  CheckMode.TheFramesFilesReplaceLinksAndAFailedWriteIsSaid
  CheckMode.UsageExitsWithTwo
  HelperProgram.ACodecThatDoesNotLoadIsSaidInTheHello
  LoadCodec.ErrorTextsAndTheFallBack)
# A fifo named as the output or as a movie (Windows' file systems hold none),
# a link planted at a temporary name (Wine 8 makes none), folders VIDEO and
# video side by side (one folder where names are found without regard to
# case).
set(KV3_WINDOWS_NOT_YET_kv3import_windows_test
  FramesOut.WritesEveryPictureOnceWithHalvedChromaRows
  ImportRun.AFifoForAMovieOrItsSoundIsRefusedAtOnce
  ImportRun.ALinkPlantedAtATemporaryNameIsNotWrittenThrough
  ImportRun.MovieListFoldersCasesAndMissing)
