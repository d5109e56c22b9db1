/*
 * Fills a component registry with pairs of type name and C++ type, so that a component can be
 * asked for by name. The AR types join through their own function, on the same registry.
 */
#include "player/scene/PlayerComponents.h"

#include "ar/ArComponents.h"
#include "engine/ComponentRegistry.h"
#include "player/data/ProcedureDataSource.h"
#include "player/data/SequenceDataSource.h"
#include "player/flow/ContentFlag.h"
#include "player/flow/ContentTag.h"
#include "player/marks/ContentTextTag.h"
#include "player/marks/GlowModel.h"
#include "player/marks/OutLineTrigger.h"
#include "player/marks/TagManager.h"

void RegisterPlayerComponents(ComponentRegistry& registry) {
    // Scene files refer to these keys, so renaming a class must leave its string unchanged.
    registry.Register<SequenceDataSource>("SequenceDataSource");
    registry.Register<ProcedureDataSource>("ProcedureDataSource");
    registry.Register<ContentTextTag>("ContentTextTag");
    RegisterArComponents(registry);
    registry.Register<ContentTag>("ContentTag");
    registry.Register<ContentFlag>("ContentFlag");
    registry.Register<GlowModel>("GlowModel");
    registry.Register<OutLineTrigger>("OutLineTrigger");
    registry.Register<TagManager>("TagManager");
}
