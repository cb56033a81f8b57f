; Links report: the links that fed the node, the nodes where the files were
; first released, and the nodes the tickets were addressed to.
#KBSIZE 1024
#REALDOTS 1
#PERCDOTS 1
#File echo links, @BEGINDATE - @ENDDATE

  No Link                            Files        KB   Share
 --- ------------------------------ ------ --------- -------
#LINKSIZE
 @NUMB(3) @LINK(30,L) @FILEIN(6) @SIZEIN(9) @PERC(7) @GRAPH(16,L)

  No Released at                     Files        KB   Share
 --- ------------------------------ ------ --------- -------
#ORIGINALLINKSIZE
 @NUMB(3) @LINK(30,L) @FILETOTAL(6) @SIZETOTAL(9) @PERC(7) @GRAPH(16,L)

  No Addressed to                    Files        KB   Share
 --- ------------------------------ ------ --------- -------
#EXPLINKSIZE
 @NUMB(3) @EXPLINK(30,L) @EXPFILE(6) @EXPSIZE(9) @PERC(7) @GRAPH(16,L)

 In:  @FILETOTALIN(6) files @SIZETOTALIN(9) KB  @EXTINGRAPHS(30,L)
 Out: @FILETOTALOUT(6) files @SIZETOTALOUT(9) KB  @EXTOUTGRAPHS(30,L)
%@VER
