// The command line's parsing: no crash; a command, or the end of the run with a text in the program's words; what
// a command reads back is what was given; a password on the command line is never echoed.
#include "FuzzSupport.h"
#include "cli/CommandLine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    FuzzedDataProvider data(bytes, size);
    QStringList arguments{QStringLiteral("kestrova-cli")};
    while (data.remaining_bytes() > 0 && arguments.size() < 16)
        arguments << Fuzz::text(data);

    Cli::CommandLine line;
    const Cli::CommandLine::Parsed parsed = line.parse(arguments);
    if (!parsed.command) {
        Fuzz::require(!parsed.text.isEmpty(), "the end of a run says why");
        Fuzz::require(parsed.text.contains(u'用') || parsed.text.contains(u'不'), "said in the program's words",
                      parsed.text);
        // A password on the command line is never echoed: the text is the same whatever the password was.
        QStringList masked = arguments;
        for (qsizetype i = 1; i < masked.size() && masked[i] != QLatin1String("--"); ++i)
            if (masked[i].startsWith(QLatin1String("--password")) && masked[i] != QLatin1String("--password-stdin"))
                masked[i] = QStringLiteral("--password=x");
        if (masked != arguments)
            Fuzz::require(Cli::CommandLine().parse(masked).text == parsed.text, "a password is not echoed",
                          parsed.text);
        return 0;
    }
    Fuzz::require(parsed.code == Cli::Done && parsed.text.isEmpty(), "a command to run has no text");
    Fuzz::require(line.argument(0) == parsed.command->name, "the command is what was named",
                  arguments.join(u'|') + u'|' + line.argument(0));
    for (int i = 0; i <= parsed.command->positionals; ++i)
        Fuzz::require(arguments.contains(line.argument(i)), "an argument reaches the command unchanged",
                      line.argument(i));
    for (const QString &option : parsed.command->options + QStringList{QStringLiteral("app-dir")}) {
        if (!line.isSet(option))
            continue;
        const QString value = line.value(option);
        bool given = value.isEmpty();
        for (const QString &a : arguments)
            given = given || a == value || a.endsWith(u'=' + value);
        Fuzz::require(given, "an option's value is one given argument", value);
    }
    return 0;
}
