/*
 * Binds component types to the strings that scene files use for them. Each string is a key in its
 * own right, so renaming a class should leave its string alone, or files using the old name no
 * longer match.
 */
#include "player/PlayerComponents.h"

#include "ar/ArComponents.h"
#include "engine/ComponentRegistry.h"
#include "player/ContentFlag.h"
#include "player/ContentTag.h"
#include "player/ContentTextTag.h"
#include "player/GlowModel.h"
#include "player/OutLineTrigger.h"
#include "player/ProcedureDataSource.h"
#include "player/SequenceDataSource.h"
#include "player/TagManager.h"

void RegisterPlayerComponents(ComponentRegistry& registry) {
    registry.Register<SequenceDataSource>("SequenceDataSource");
    registry.Register<ProcedureDataSource>("ProcedureDataSource");
    registry.Register<ContentTextTag>("ContentTextTag");
    // The AR component types go into the same registry through their own function.
    RegisterArComponents(registry);
    registry.Register<ContentTag>("ContentTag");
    registry.Register<ContentFlag>("ContentFlag");
    registry.Register<GlowModel>("GlowModel");
    registry.Register<OutLineTrigger>("OutLineTrigger");
    registry.Register<TagManager>("TagManager");
}
