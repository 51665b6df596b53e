// Any output of a failed agent-tool command: the summary is one line and shows no web link.
#include "plugins/apollo/ApolloCLI.h"

#include "support/FuzzInput.h"

using qv::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString output = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString summary = qv::ApolloCLIProcessRunner::failureSummary(output);
    require(!summary.contains(u'\n') && !summary.contains(u'\r'));
    require(!summary.contains(QLatin1String("http://")) && !summary.contains(QLatin1String("https://")));
    return 0;
}
