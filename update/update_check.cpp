#include "update/update_check.h"

#include <windows.h>
#include <winsock2.h>

#include "commands/command_host.h"
#include "database/own_file_names.h"
#include "state/ansi_text.h"
#include "state/file_existence.h"
#include "state/leading_number.h"
#include "state/program_folders.h"
#include "update/http_exchange.h"
#include "update/update_config.h"
#include "update/update_download.h"
#include "update/update_install.h"
#include "update/update_reply.h"
#include "update/update_verification.h"

#include <wininet.h>

namespace {

constexpr wchar_t kCaption[] = L"Online Update";
constexpr wchar_t kNotSetUpText[] =
    L"Online update is not set up in this build of Quillbay: it holds no publisher key to check "
    L"an update's signature with, so it cannot install one. Nothing was downloaded.";
constexpr UINT kInstallFlags = MB_OKCANCEL | MB_ICONEXCLAMATION | MB_TASKMODAL;  // 0x2031

void Tell(const wchar_t* text, UINT flags) { Host().ShowMessageBox(text, kCaption, flags); }

bool Ask(const wchar_t* text, UINT flags) {
  return Host().ShowMessageBox(text, kCaption, flags) == IDOK;
}

void DeleteIfFile(const std::wstring& path) {
  if (FileExists(path)) DeleteFileW(path.c_str());
}

}  // namespace

const wchar_t* DownloadRefusalText(UpdateVerdict verdict) {
  return verdict == UpdateVerdict::RevocationUnknown
             ? L"Download of updated version failed: the publisher's certificate could not be "
               L"checked; try again later."
             : L"Download of updated version failed!";
}

void CheckForUpdate(const std::wstring& currentVersion) {
  CheckForUpdateFrom(ShippedUpdateServer(), currentVersion);
}

void CheckForUpdateFrom(const UpdateServer& server, const std::wstring& currentVersion) {
  // No update could pass the signature check: nothing is asked for or downloaded.
  if (server.signer.keys.empty()) return Tell(kNotSetUpText, kRefusalFlags);
  const std::wstring name = ExecutableBaseName();
  const std::wstring localNewFile =
      ExecutableFolder() + name + own_names::Wide(own_names::kUpdateSuffix);
  const std::wstring versionFileUrl = server.baseUrl + LowerCase(name) + L".ver";
  const std::wstring newFileUrl = server.baseUrl + LowerCase(name) + L".new";

  // The exchanges never go through the URL cache; clearing the download's entry keeps any other
  // client of the cache from holding a stale copy of it.
  DeleteUrlCacheEntryW(newFileUrl.c_str());

  const double offered =
      OfferedVersion(ExchangeOnce(server.host, "HTTP", VersionRequestLines(versionFileUrl)));
  if (offered == 0) return Tell(L"Update information not available!", kRefusalFlags);
  if (offered <= LeadingNumber(currentVersion, NumberText::Version)) {
    return Tell(L"You have the latest update!", kReportFlags);
  }
  if (!Ask(L"Update available. Download and install?", kConfirmFlags)) return;

  DeleteIfFile(localNewFile);
  const double expectedSize =
      ContentLength(ExchangeOnce(server.host, "HTTP", SizeRequestLines(newFileUrl)));
  if (expectedSize == 0) return Tell(L"Download file Not found!", kRefusalFlags);
  if (expectedSize > static_cast<double>(server.sizeLimit)) {
    return Tell(L"Download of updated version failed!", kRefusalFlags);
  }

  const std::unique_ptr<PercentProgress> progress = Host().ShowPercentProgress();
  const DownloadOutcome outcome =
      DownloadNewFile(server.host, newFileUrl, localNewFile, expectedSize, server.deadlineMs,
                      [&progress](int percent) { progress->SetPercent(percent); });
  if (outcome == DownloadOutcome::NoConnection) {
    MessageBeep(MB_OK);
    return progress->Close();
  }
  progress->Close();

  // Nothing downloaded may ever be started unless it is whole, carries the publisher's valid
  // signature and is a newer version of this program (an older signed build or another program
  // of the same publisher would pass the signature alone): anything else is removed before the
  // user hears of it.
  UpdateVerdict verdict = UpdateVerdict::NotOpen;
  if (outcome == DownloadOutcome::Written) {
    const HeldUpdateFile held(localNewFile);
    verdict = VerifyUpdate(held, server.signer, UpdateProduct,
                           FileVersionOfNumber(LeadingNumber(currentVersion, NumberText::Version)),
                           FileVersionOfNumber(offered));
  }
  if (verdict != UpdateVerdict::Accepted) {
    DeleteIfFile(localNewFile);
    return Tell(DownloadRefusalText(verdict), kRefusalFlags);
  }

  if (!Ask(L"Download complete. Install and restart?", kInstallFlags)) return;
  InstallOnExit = 1;
  DestroyWindow(Host().Window());
}
