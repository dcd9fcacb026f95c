#!KPY
# Warband: a plain scripted AI. Each turn it recruits on its leader's castle
# while the gold lasts, sends every unit that can fight to the best attack it
# can reach, the others to a village the side does not hold yet or along
# find_path toward the enemy leader, and counts its turns in a variable.

import korvane


def castle_hexes(game_map, keep, units):
    """Free castle hexes joined to the keep, nearest first."""
    seen = [keep]
    frontier = [keep]
    free = []
    while frontier:
        nxt = []
        for loc in frontier:
            for near in korvane.get_adjacent_tiles(loc):
                if near in seen or not (game_map.is_castle(near) or game_map.is_keep(near)):
                    continue
                seen.append(near)
                nxt.append(near)
                if near not in units:
                    free.append(near)
        frontier = nxt
    return free


def recruit(me, game_map, units, leader_loc, turn):
    if leader_loc is None or not game_map.is_keep(leader_loc):
        return
    kinds = sorted(me.recruits(), key=lambda t: t.name)
    if not kinds:
        return
    spots = castle_hexes(game_map, leader_loc, units)
    pick = turn
    for spot in spots:
        kind = kinds[pick % len(kinds)]
        pick += 1
        if kind.cost > me.gold:
            break
        korvane.recruit_unit(kind.name, spot)


def expected_hp(table):
    return sum(hp * chance for hp, chance in table.items())


def best_attack(loc, unit, units, reach):
    """(score, stand, target) of the best attack from a reachable hex, or None."""
    best = None
    for stand in [loc] + reach:
        if stand != loc and stand in units:
            continue
        for near in korvane.get_adjacent_tiles(stand):
            enemy = units.get(near)
            if enemy is None or not enemy.is_enemy:
                continue
            stats = unit.attack_statistics(stand, near)
            if stats is None:
                continue
            own, theirs = stats
            if own.get(0, 0.0) > 0.4:
                continue
            score = enemy.hitpoints - expected_hp(theirs) + (30 if theirs.get(0, 0.0) > 0.5 else 0)
            if best is None or score > best[0]:
                best = (score, stand, near)
    return best


def step_toward(unit, loc, goal, reach):
    """The farthest hex of the route to goal that the unit reaches this turn."""
    path = unit.find_path(loc, goal, 1000.0)
    for hex_ in reversed(path):
        if hex_ in reach:
            return hex_
    return None


def main():
    turn = korvane.get_variable("turns_played") or 0
    korvane.set_variable("turns_played", turn + 1)

    me = korvane.get_current_team()
    game_map = korvane.get_map()
    units = korvane.get_units()

    leader_loc = None
    enemy_leader = None
    for loc, unit in units.items():
        if unit.can_recruit and unit.side == me.side:
            leader_loc = loc
        elif unit.can_recruit and unit.is_enemy:
            enemy_leader = loc

    recruit(me, game_map, units, leader_loc, turn)

    units = korvane.get_units()
    for loc in sorted(units, key=lambda l: (l.x, l.y)):
        unit = units[loc]
        if unit.side != me.side or not unit.is_valid or loc == leader_loc:
            continue
        reach = korvane.get_destinations_by_unit().get(loc, [])
        current = korvane.get_units()
        attack = best_attack(loc, unit, current, reach) if unit.can_attack else None
        if attack is not None:
            stand = loc
            if attack[1] != loc:
                stand = korvane.move_unit(loc, attack[1])
            if stand == attack[1] and unit.is_valid:
                korvane.attack_unit(stand, attack[2])
            continue
        villages = [h for h in reach if game_map.is_village(h) and not me.owns_village(h) and h not in current]
        if villages:
            villages.sort(key=lambda h: (h.distance_to(loc), h.x, h.y))
            korvane.move_unit(loc, villages[0])
            continue
        if enemy_leader is not None:
            goal = step_toward(unit, loc, enemy_leader, reach)
            if goal is not None and goal != loc:
                korvane.move_unit(loc, goal)

    korvane.raise_user_interact()


main()
