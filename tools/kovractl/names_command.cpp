// kovractl names: every name PropertyControl knows, from the command reference compiled
// into the tool (so it needs no library and runs on any machine).
#include <string>

#include "commands.h"
#include "reference/command_reference.h"

namespace kovractl {

int RunNames(KovraLibrary&, const Options& options)
{
    namespace ref = kovra::reference;
    if (!options.arguments.empty()) return Out().Usage("names takes no \"" + options.arguments[0] + "\"", "kovractl names");
    Json names = Json::array();
    for (const ref::CommandReference& c : ref::Commands()) {
        names.push_back({{"name", c.name}, {"kind", "command"}, {"access", ref::AccessName(c.access)},
                         {"argument", ref::ArgumentName(c.argument)}, {"setValue", ref::SetValueName(c.setValue)},
                         {"getFormat", c.getFormat}});
        Out().Line("%-44s command  %-16s arg %-32s set %s", c.name, ref::AccessName(c.access), ref::ArgumentName(c.argument),
                   ref::SetValueName(c.setValue));
    }
    for (const ref::EffectParameterReference& e : ref::EffectParameters()) {
        names.push_back({{"name", e.name}, {"kind", "effect parameter"}, {"category", ref::CategoryName(e.category)},
                         {"key", std::string(e.format) + "," + std::to_string(e.propertyId)}, {"persisted", e.persisted}});
        Out().Line("%-44s %s %s,%u%s", e.name, ref::CategoryName(e.category), e.format, e.propertyId,
                   e.persisted ? " +FxStore" : "");
    }
    Out().Set("names", names);
    return 0;
}

}  // namespace kovractl
